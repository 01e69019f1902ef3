/*
 * Checks the packing, the clamping and the conversion through host time first on bare values, then
 * on a real file. Host times are built with mktime in the local zone, the zone the tested code
 * uses, so the expected values need not name one. Packed values are printed in hex on failure,
 * which keeps the date and time halves apart.
 */
#include "platform/dos_time.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/console.h"
#include "platform/file.h"
#include "platform/real_file_system.h"
#include "testing/string_file.h"
#include "testing/test_util.h"

namespace kolvex {
namespace {

// Written as numbers, not made with packFileTime, so a fault in the packing cannot hide in the
// expected value. Month 1 and day 1 give 1 << 5 | 1 = 0x21.
constexpr FileTime kEarliest = 0x00210000;  // 1980-01-01 00:00:00
constexpr FileTime kLatest = 0xFF9FBF7D;    // 2107-12-31 23:59:58

std::time_t localTime(int year, int month, int day, int hour, int minute,
                      int second) {
  std::tm fields = {};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  return std::mktime(&fields);
}

// DosDateTime defines no comparison of its own, so each field is compared here.
bool sameFields(const DosDateTime& a, const DosDateTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day &&
         a.hour == b.hour && a.minute == b.minute && a.second == b.second;
}

// For 2024-03-15 13:45:30 the date is 44 << 9 | 3 << 5 | 15 = 0x586F and the time 13 << 11 | 45 <<
// 5 | 15 = 0x6DAF.
TEST(FileTime, PacksKnownValues) {
  struct Case {
    DosDateTime fields;
    FileTime packed;
  } cases[] = {
      {{1980, 1, 1, 0, 0, 0}, kEarliest},
      {{2107, 12, 31, 23, 59, 58}, kLatest},
      {{2024, 3, 15, 13, 45, 30}, 0x586F6DAF},
      {{1999, 12, 31, 23, 59, 58}, 0x279FBF7D},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(packFileTime(c.fields), c.packed) << std::hex << c.packed;
    EXPECT_TRUE(sameFields(unpackFileTime(c.packed), c.fields))
        << std::hex << c.packed;
  }
  // Odd seconds are stored as the even second before them.
  EXPECT_EQ(packFileTime({2024, 3, 15, 13, 45, 31}), 0x586F6DAFu);
  // A later time is a greater number.
  EXPECT_LT(packFileTime({2024, 3, 15, 13, 45, 30}),
            packFileTime({2024, 3, 16, 0, 0, 0}));
}

// Second 3 is stored as 3 / 2 = 1, hence kEarliest + 1. The last second of 2107 needs no clamp: 59
// / 2 = 29 is already the 58 of kLatest.
TEST(FileTime, HostTimesAreClampedToTheDosRange) {
  struct Case {
    const char* name;
    std::time_t host;
    FileTime expected;
  } cases[] = {
      {"1975", localTime(1975, 6, 1, 12, 0, 0), kEarliest},
      {"last second of 1979", localTime(1979, 12, 31, 23, 59, 59), kEarliest},
      {"first second of 1980", localTime(1980, 1, 1, 0, 0, 0), kEarliest},
      {"1980-01-01 00:00:03", localTime(1980, 1, 1, 0, 0, 3), kEarliest + 1},
      {"2110", localTime(2110, 6, 1, 12, 0, 0), kLatest},
      {"2107-12-31 23:59:59", localTime(2107, 12, 31, 23, 59, 59), kLatest},
      {"2001-02-03 04:05:06", localTime(2001, 2, 3, 4, 5, 6),
       packFileTime({2001, 2, 3, 4, 5, 6})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fileTimeFromHostTime(c.host), c.expected) << c.name;
  }
}

// The last value has all time bits set but a date of 0. Its time is dropped, not carried over to
// 1980-01-01.
TEST(FileTime, SettingAMonthOrDayOfZeroGives1980) {
  const std::time_t start = localTime(1980, 1, 1, 0, 0, 0);
  for (FileTime value :
       {FileTime{0}, packFileTime({1995, 0, 5, 1, 2, 4}),
        packFileTime({1995, 5, 0, 1, 2, 4}), FileTime{0xFFFF}}) {
    EXPECT_EQ(hostTimeFromFileTime(value), start) << std::hex << value;
  }
}

// The odd values still fit their bit fields, so they survive the packing and reach mktime. In the
// last row 62 seconds become 2 and carry a minute, and 64 minutes become 4 and carry an hour:
// 11:04:02.
TEST(FileTime, OtherFieldsOutOfRangeAreNormalised) {
  struct Case {
    const char* name;
    DosDateTime set;
    DosDateTime reads;
  } cases[] = {
      {"month 13", {2000, 13, 1, 10, 0, 0}, {2001, 1, 1, 10, 0, 0}},
      {"31 February", {2001, 2, 31, 10, 0, 0}, {2001, 3, 3, 10, 0, 0}},
      {"hour 31", {2001, 5, 1, 31, 0, 0}, {2001, 5, 2, 7, 0, 0}},
      {"minute 63 second 62", {2001, 5, 1, 10, 63, 62}, {2001, 5, 1, 11, 4, 2}},
  };
  for (const Case& c : cases) {
    const FileTime back =
        fileTimeFromHostTime(hostTimeFromFileTime(packFileTime(c.set)));
    EXPECT_TRUE(sameFields(unpackFileTime(back), c.reads))
        << c.name << ": " << std::hex << back;
  }
}

TEST(FileTime, WarnsWhenTheHandleCannotTellTheTime) {
  CapturingConsole console;
  auto file = testing::fileReading("abc");  // its handle has no time
  EXPECT_EQ(getFileTime(*file, console), 0u);
  EXPECT_EQ(console.text(), "\a\nCan't get file's timestamp!\n");
}

// dir_ must stay declared before fs_, whose initialiser uses its path.
class FileTimeOnDisk : public ::testing::Test {
 protected:
  // ASSERT_TRUE cannot stand in a function that returns a value, so a failed open is only recorded
  // here and the caller must check the pointer.
  std::unique_ptr<File> open(OpenMode mode) {
    std::unique_ptr<File> file;
    EXPECT_TRUE(
        openFile(fs_, "NAME.DAT", mode, Translation::kBinary, 16, &file).ok());
    return file;
  }

  testing::TempDir dir_;
  RealFileSystem fs_{dir_.path(), dir_.path()};
  CapturingConsole console_;
};

// The times all lie in the DOS range and have even seconds, so they must come back bit for bit.
TEST_F(FileTimeOnDisk, SetThenGetRoundTrips) {
  const FileTime times[] = {packFileTime({2001, 2, 3, 4, 5, 6}),
                            packFileTime({1980, 1, 1, 0, 0, 2}), kLatest,
                            0x586F6DAF};
  for (FileTime time : times) {
    auto file = open(OpenMode::kWrite);
    ASSERT_TRUE(file);
    // Still in the buffer: setFileTime must write it out first, or closing
    // would stamp the file with the present time.
    file->write("buffered");
    EXPECT_TRUE(setFileTime(*file, time));
    EXPECT_TRUE(file->close().ok());
    // Read through a new handle after the close, so a close that changed the time would show.
    auto reader = open(OpenMode::kRead);
    ASSERT_TRUE(reader);
    EXPECT_EQ(getFileTime(*reader, console_), time) << std::hex << time;
  }
  EXPECT_EQ(testing::readFile(dir_.at("NAME.DAT")), "buffered");
  EXPECT_EQ(console_.text(), "");
}

TEST_F(FileTimeOnDisk, ZeroSets1980AndOldFilesRead1980) {
  auto file = open(OpenMode::kAppend);
  ASSERT_TRUE(file);
  EXPECT_TRUE(setFileTime(*file, 0));
  // The 0 was set as 1980-01-01, so it reads back as that date and not as 0.
  EXPECT_EQ(getFileTime(*file, console_), kEarliest);
  // Goes past setFileTime straight to the handle, because no FileTime can express 1975 or 2110.
  ASSERT_TRUE(
      file->handle().setModificationTime(localTime(1975, 6, 1, 12, 0, 0)).ok());
  EXPECT_EQ(getFileTime(*file, console_), kEarliest);
  ASSERT_TRUE(
      file->handle().setModificationTime(localTime(2110, 6, 1, 12, 0, 0)).ok());
  EXPECT_EQ(getFileTime(*file, console_), kLatest);
}

}  // namespace
}  // namespace kolvex
