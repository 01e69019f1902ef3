/*
 * Checks kolvexctl's storage, clean and unlock commands, and the scan and report behind them,
 * against real files in a temporary directory. The fixture writes a server configuration and a
 * storage directory, and its helpers put dated parts, markers and corrections there. Tests then
 * follow one of two paths: scan and format directly, with the fixture's fixed clock, or run a
 * whole command line and compare exit code, output, logs and the files left. Most expected texts
 * are compared whole, so a change of wording, order or rounding in a report shows up here.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "platform/real_file_system.h"
#include "platform/run_lock.h"
#include "platform/system_log.h"
#include "testing/part_builder.h"
#include "testing/test_util.h"
#include "tools/kolvexctl/kolvexctl.h"
#include "tools/kolvexctl/storage_report.h"
#include "tools/kolvexctl/storage_scan.h"

namespace kolvex::ctl {
namespace {

using testing::listNames;
using testing::makeDirectory;
using testing::PartBuilder;
using testing::randomBytes;
using testing::TempDir;
using testing::writeFile;

// Packed DOS date and time: the high half 0x1E65 is year 15 after 1980, month 3, day 5, and the
// low half 0x6000 is hour 12. The value below differs only in the day, 0x1E66, which is enough to
// make two versions of one file.
constexpr uint32_t kTimeA = 0x1E656000;  // 1995-03-05 12:00:00
constexpr uint32_t kTimeB = 0x1E666000;  // 1995-03-06 12:00:00

// The number is read as hex, so p0a gives 10 and PFF gives 255. P00 is refused because parts count
// from 1. A refused name must come back with an empty stem and number 0, so that nothing can group
// it with an upload by mistake.
TEST(ClassifyName, TheNamesKolvexStores) {
  const struct {
    const char* name;
    StoredKind kind;
    const char* stem;
    int number;
  } cases[] = {
      {"TEST.P01", StoredKind::kPart, "TEST", 1},
      {"test.p0a", StoredKind::kPart, "TEST", 10},
      {"TEST.PFF", StoredKind::kPart, "TEST", 255},
      {"TEST.7PL", StoredKind::kOnePart, "TEST", 0},
      {"TEST.COR", StoredKind::kCorrection, "TEST", 0},
      {"TEST.C01", StoredKind::kNumberedCorrection, "TEST", 1},
      {"test.SRV", StoredKind::kMarker, "TEST", 0},
      {"TEST.P00", StoredKind::kOther, "", 0},
      {"TEST.P01X", StoredKind::kOther, "", 0},
      {"TEST.P0G", StoredKind::kOther, "", 0},
      {"TEST.ZIP", StoredKind::kOther, "", 0},
      {"TEST", StoredKind::kOther, "", 0},
      {".P01", StoredKind::kOther, "", 0},
      {"A\\B.P01", StoredKind::kOther, "", 0},
      {"A B.P01", StoredKind::kOther, "", 0},
      {"7psave.$$$", StoredKind::kOther, "", 0},
  };
  for (const auto& c : cases) {
    const StoredFile file = classifyName(c.name);
    // The name is streamed into each check because the loop shares these lines among all cases;
    // without it a failure would not tell which case broke.
    EXPECT_EQ(file.kind, c.kind) << c.name;
    EXPECT_EQ(file.stem, c.stem) << c.name;
    EXPECT_EQ(file.number, c.number) << c.name;
  }
}

// Ages are cut down to the largest whole unit, never rounded up: 3 hours and 59 seconds is "3
// hours", and 40 days and 5 seconds is "40 days". The report tests lean on this, since the few
// seconds a test takes do not change the text.
TEST(DescribeAge, WholeUnits) {
  EXPECT_EQ(describeAge(0), "0 minutes");
  EXPECT_EQ(describeAge(60), "1 minute");
  EXPECT_EQ(describeAge(3 * 3600 + 59), "3 hours");
  EXPECT_EQ(describeAge(kSecondsPerDay), "1 day");
  EXPECT_EQ(describeAge(40 * kSecondsPerDay + 5), "40 days");
}

// A storage directory as a server leaves it, with every kind of waiting
// upload, files dated as a case needs.
class StorageTest : public ::testing::Test {
 protected:
  // The configuration is read by line position, so the order of its lines matters. The storage
  // setting is "store/"; its closing slash makes it a directory with no file name prefix. The lock
  // file used further down, spool/MAIL.LCK, lies beside the import file named here.
  void SetUp() override {
    // Taken once, so that file dates and the ages reported by report() are measured from the same
    // moment.
    now_ = std::time(nullptr);
    makeDirectory(dir_.at("store"));
    writeFile(dir_.at("kolvex.cfg"),
              "0\n9424\n4092\nspool/MAIL.IMP\nfiles/\nMYBBS\nstore/\n255\n"
              "SYSOP\n");
    makeDirectory(dir_.at("spool"));
    makeDirectory(dir_.at("files"));
  }

  // Stores part `part` of `parts` as NAME.Pnn (or NAME.7PL), dated `age`
  // seconds ago.
  void store(const PartBuilder& parts, const std::string& stem, int part,
             int64_t age = 3600) {
    // A set of one part gets the 7PL extension whatever number is passed. Otherwise a single digit
    // follows ".P0", so part must be from 1 to 9: 10 would give P010, which is not a part's name.
    const std::string name = parts.partCount() == 1
                                 ? stem + ".7PL"
                                 : stem + ".P0" + std::to_string(part);
    // The message lines stand before the part's own text, as in a stored message, so the scan has
    // to find the 7PLUS header further down and not on the first line.
    put(name,
        "SP KOLVEX @ MYBBS < DL1ABC\n" + name + "\n\n" + parts.partText(part),
        age);
  }
  void put(const std::string& name, const std::string& text,
           int64_t age = 3600) {
    // The date must be set after the text is written, since writing sets the modification time to
    // the present. A failed assertion here ends only this helper, not the test that called it.
    const std::string path = dir_.at("store/" + name);
    writeFile(path, text);
    const struct timespec times[2] = {{now_ - age, 0}, {now_ - age, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  // Reads the directory afresh on each call, so a test may change files between two reports. The
  // relative setting "store/" is resolved in the temporary directory.
  StorageListing scan() {
    RealFileSystem fileSystem("/", dir_.path());
    return scanStorage(fileSystem, "store/");
  }
  // Formats a fresh scan with now_ as the present. Without olderThan every upload is listed; with
  // it only the older ones are, though the heading still counts them all.
  std::string report(std::optional<int64_t> olderThan = std::nullopt) {
    std::string text = formatStorage(scan(), now_, olderThan);
    const std::string store = dir_.at("store");
    // The temporary directory's path differs from run to run, so it is replaced by a fixed word to
    // allow whole-text comparison. Searching again from the start ends because the replacement
    // does not contain the path.
    for (size_t at = text.find(store); at != std::string::npos;
         at = text.find(store)) {
      text.replace(at, store.size(), "{store}");
    }
    return text;
  }

  // Each test gets a fixture of its own, and with it an empty directory, so files of one test
  // cannot appear in another's listing.
  TempDir dir_;
  std::time_t now_ = 0;
};

// Each upload here waits for a different reason, and the expected report gives that reason on its
// "waits" line. Files of 3000 bytes come out as three parts and the one of 500 bytes as a single
// part.
TEST_F(StorageTest, EveryKindOfWaitingUpload) {
  const std::string bytes = randomBytes(3000, 3);
  // Complete but for two lines of part 2; reported twice; a correction waits.
  PartBuilder reported(bytes, "REP.ZIP", 20, kTimeA);
  // Both lines go from part 2, which the report shows as "P02 2". They can be counted because all
  // three parts are stored; a set with a part missing does not have its lines walked.
  reported.dropLine(2, 7);
  reported.dropLine(2, 3);
  for (int part : {1, 2, 3}) store(reported, "REP", part);
  // The lower-case marker name must still join stem REP. Two lines count as two reports, and the
  // last one gives the date: the "waits" line pads it to 1995-03-06, while the detail line keeps
  // 1995-3-6 as written.
  put("rep.SRV",
      "Error report sent [1995-3-5]\nError report sent [1995-3-6]\n");
  put("REP.COR", " go_text. REP.COR\n7PLUS correction: REP.ZIP 3000 014\n");
  // A missing part.
  const PartBuilder incomplete(bytes, "INC.ZIP", 20, kTimeA);
  // The higher part is the older file: part 1 is an hour old and part 3 two days. The first
  // message must therefore be found by file time and not by part number.
  store(incomplete, "INC", 1);
  store(incomplete, "INC", 3, 2 * kSecondsPerDay);
  // Parts of two versions of the file.
  const PartBuilder older(bytes, "VER.ZIP", 20, kTimeA);
  // The bytes and name are the same as in the older set and only the time stamp differs, so the
  // stamp alone must tell the versions apart. Part 1 serves as the reference, hence P02 is
  // reported as the other one.
  const PartBuilder newer(bytes, "VER.ZIP", 20, kTimeB);
  store(older, "VER", 1);
  store(newer, "VER", 2);
  // A one-part upload with a lost line.
  PartBuilder one(randomBytes(500, 4), "ONE.TXT", 20, kTimeA);
  // One line lost and no marker file, so the upload waits with no error report sent. Its lines are
  // reported under the label 7PL, not P01.
  one.dropLine(1, 2);
  store(one, "ONE", 1);
  // Junk: a file of no upload, a FIFO and a directory named like parts.
  put("README.TXT", "notes\n");
  // Opening a FIFO for reading normally blocks until a writer comes. If the scan did that, this
  // test would hang rather than fail.
  ASSERT_EQ(mkfifo(dir_.at("store/FIFO.P01").c_str(), 0600), 0);
  makeDirectory(dir_.at("store/DIR.P01"));

  // Uploads are listed by stem and the other entries by name, whatever order the files were
  // created in.
  EXPECT_EQ(report(),
            "storage directory {store}: 4 uploads, 3 other entries\n"
            "INC: inc.zip, 3000 bytes, 3 parts; present P01, P03; missing P02 "
            "of 3\n"
            "  waits: 1 part missing\n"
            "  uploader: unknown (the server kept no record of it)\n"
            "  first message 2 days ago, newest 1 hour ago\n"
            "  newest file 1 hour old\n"
            "ONE: one.txt, 500 bytes, 1 part (stored as one part)\n"
            "  waits: lines missing, no error report sent\n"
            "  uploader: unknown (the server kept no record of it)\n"
            "  first message 1 hour ago, newest 1 hour ago\n"
            "  lines missing: 7PL 1\n"
            "  newest file 1 hour old\n"
            "REP: rep.zip, 3000 bytes, 3 parts, all present\n"
            "  waits: waiting for the answer to the error report of "
            "1995-03-06\n"
            "  uploader: unknown (the server kept no record of it)\n"
            "  first message 1 hour ago, newest 1 hour ago\n"
            "  lines missing: P02 2\n"
            "  2 error reports sent, the last [1995-3-6]\n"
            "  correction waiting: REP.COR\n"
            "  newest file 1 hour old\n"
            "VER: ver.zip, 3000 bytes, 3 parts; present P01-P02; missing P03 "
            "of 3\n"
            "  waits: parts of two versions of the file; 1 part missing\n"
            "  uploader: unknown (the server kept no record of it)\n"
            "  first message 1 hour ago, newest 1 hour ago\n"
            "  parts of another version: P02 (P01 is of 1995-03-05 12:00)\n"
            "  newest file 1 hour old\n"
            "other: DIR.P01: a directory, not a stored file\n"
            "other: FIFO.P01: a FIFO, not a stored file\n"
            "other: README.TXT, 6 bytes: not a file kolvex stores\n");
}

// An upload is what a run may have stored: a part with 7PLUS text (any
// " go_" line, as a run tests) or a correction. Names of a stem without one
// are entries of no upload, each saying why; a directory or FIFO beside a
// stored part stays a note of that upload.
TEST_F(StorageTest, OnlyWhatARunStoredCountsAsAnUpload) {
  const PartBuilder parts(randomBytes(3000, 3), "KEEP.ZIP", 20, kTimeA);
  store(parts, "KEEP", 1);
  // A directory with a part's name does not count as that part: the report still says P02-P03 are
  // missing and mentions KEEP.P02 in a note.
  makeDirectory(dir_.at("store/KEEP.P02"));
  makeDirectory(dir_.at("store/BARE.P01"));
  ASSERT_EQ(mkfifo(dir_.at("store/PIPE.COR").c_str(), 0600), 0);
  // The name is that of a part, but no line begins " go_", so it is no upload. TEXT.P01 below has
  // such a line and counts as one, even without a 7PLUS header.
  put("NOTES.P01", "my notes on the uploads\n");
  put("gone.SRV", "Error report sent [1995-3-5]\n");
  put("TEXT.P01",
      "SP KOLVEX @ MYBBS < DL1ABC\nTEXT.P01\n\n go_text. TEXT.P01\n");
  // A correction makes an upload by its name alone; its contents need not be readable as one.
  put("LATE.COR", "junk\n");
  // Other entries sort by byte value, so upper case comes before lower case and gone.SRV stands
  // last. Uploads without a header get no "waits" or "uploader" line.
  EXPECT_EQ(report(),
            "storage directory {store}: 3 uploads, 4 other entries\n"
            "KEEP: keep.zip, 3000 bytes, 3 parts; present P01; missing "
            "P02-P03 of 3\n"
            "  waits: 2 parts missing\n"
            "  uploader: unknown (the server kept no record of it)\n"
            "  first message 1 hour ago, newest 1 hour ago\n"
            "  KEEP.P02 is a directory, not a stored file\n"
            "  newest file 1 hour old\n"
            "LATE: no 7PLUS header\n"
            "  first message 1 hour ago, newest 1 hour ago\n"
            "  correction waiting: LATE.COR\n"
            "  newest file 1 hour old\n"
            "TEXT: no 7PLUS header; present P01\n"
            "  first message 1 hour ago, newest 1 hour ago\n"
            "  no part holds a 7PLUS header line\n"
            "  newest file 1 hour old\n"
            "other: BARE.P01: a directory, not a stored file\n"
            "other: NOTES.P01, 24 bytes: holds no 7PLUS text: no part kolvex "
            "stored\n"
            "other: PIPE.COR: a FIFO, not a stored file\n"
            "other: gone.SRV, 29 bytes: error reports of an upload no longer "
            "stored (1 sent, the last [1995-3-5])\n");
}

// A report is named after the file in the headers, which may not be the
// name the parts were stored under.
TEST_F(StorageTest, AMarkerJoinsTheUploadItsHeadersName) {
  const PartBuilder parts(randomBytes(3000, 3), "FILE.ZIP", 20, kTimeA);
  store(parts, "NEWNAME", 1);
  // The marker's stem FILE matches no stored part; only the name file.zip in the header ties it to
  // NEWNAME. Its age of 10 days does not touch the message times, which come from parts and
  // corrections.
  put("file.SRV", "Error report sent [1995-3-5]\n", 10 * kSecondsPerDay);
  EXPECT_EQ(report(),
            "storage directory {store}: 1 upload\n"
            "NEWNAME: file.zip, 3000 bytes, 3 parts; present P01; missing "
            "P02-P03 of 3\n"
            "  waits: 2 parts missing; waiting for the answer to the error "
            "report of 1995-03-05\n"
            "  uploader: unknown (the server kept no record of it)\n"
            "  first message 1 hour ago, newest 1 hour ago\n"
            "  1 error report sent, the last [1995-3-5]\n"
            "  newest file 1 hour old\n");
}

// A stale set goes whole, the young set beside it stays, and so do files
// of no upload; the clean-up says what it removed.
TEST_F(StorageTest, TheCleanUpRemovesOnlyTheStaleSetWhole) {
  const std::string bytes = randomBytes(3000, 3);
  const PartBuilder stale(bytes, "OLD.ZIP", 20, kTimeA);
  const PartBuilder young(bytes, "NEW.ZIP", 20, kTimeB);
  // An upload is as old as its newest regular file. Here the files are 40, 35 and 33 days old, so
  // the marker decides: 33 days, past the limit of 30.
  store(stale, "OLD", 1, 40 * kSecondsPerDay);
  store(stale, "OLD", 2, 35 * kSecondsPerDay);
  put("old.SRV", "Error report sent [1995-3-5]\n", 33 * kSecondsPerDay);
  store(young, "NEW", 1, 45 * kSecondsPerDay);  // an old part of a young set
  store(young, "NEW", 2, 3600);
  // Older than any upload here, yet it must stay: age alone removes nothing that belongs to no
  // upload.
  put("README.TXT", "notes\n", 90 * kSecondsPerDay);
  // This directory was made just now, but only regular files count for the age, so it does not
  // make OLD young. It cannot be removed as a stored file either, and is reported as left.
  makeDirectory(dir_.at("store/OLD.P03"));

  // NEW is counted among the 2 uploads but not described, since its newest file is an hour old.
  // Other entries are listed whatever the limit.
  EXPECT_EQ(report(30 * kSecondsPerDay),
            "storage directory {store}: 2 uploads, 1 of them older than 30 "
            "days, 1 other entry\n"
            "OLD: old.zip, 3000 bytes, 3 parts; present P01-P02; missing P03 "
            "of 3\n"
            "  waits: 1 part missing; waiting for the answer to the error "
            "report of 1995-03-05\n"
            "  uploader: unknown (the server kept no record of it)\n"
            "  first message 40 days ago, newest 35 days ago\n"
            "  1 error report sent, the last [1995-3-5]\n"
            "  OLD.P03 is a directory, not a stored file\n"
            "  newest file 33 days old\n"
            "other: README.TXT, 6 bytes: not a file kolvex stores\n");

  // The dry run says what the clean-up would do, and does nothing.
  const std::string store = dir_.at("store");
  // Shared by the dry run and the real one: what stays behind must be reported in the same words
  // by both.
  const std::string left = "left " + store + "/OLD.P03: not a regular file\n";
  const std::string keptLines =
      "left NEW: its newest file is 1 hour old\n"
      "left " +
      store + "/README.TXT: not a file kolvex stores\n";
  // Stands in for the system log and points the log file into the temporary directory, so the test
  // can read both and leaves no trace on the machine.
  CapturingSystemLog log;
  const Environment environment{log, dir_.at("kolvex.log")};
  std::string out;
  std::string errors;
  // The dry run has to come first, while the files are still there; the real run after it then
  // shows that the forecast was right, file by file.
  EXPECT_EQ(runKolvexctl({"clean", "--older-than", "30", "--dry-run",
                          "--directory", dir_.path()},
                         environment, &out, &errors),
            kExitSound)
      << errors;
  EXPECT_EQ(out, "kolvexctl clean: 1 of 2 uploads in " + store +
                     " are older than 30 days; a dry run: nothing is "
                     "removed\n"
                     "would remove " +
                     store +
                     "/OLD.P01\n"
                     "would remove " +
                     store + "/OLD.P02\n" + left + "would remove " + store +
                     "/old.SRV\n" + keptLines);
  EXPECT_EQ(listNames(store),
            "NEW.P01 NEW.P02 OLD.P01 OLD.P02 OLD.P03 "
            "README.TXT old.SRV");
  // A dry run logs nothing, which also means that the single entry checked later comes from the
  // real run.
  EXPECT_EQ(log.text(), "");

  out.clear();
  EXPECT_EQ(
      runKolvexctl({"clean", "--older-than", "30", "--directory", dir_.path()},
                   environment, &out, &errors),
      kExitSound)
      << errors;
  EXPECT_EQ(out, "kolvexctl clean: 1 of 2 uploads in " + store +
                     " are older than 30 days\n"
                     "removed " +
                     store +
                     "/OLD.P01\n"
                     "removed " +
                     store + "/OLD.P02\n" + left + "removed " + store +
                     "/old.SRV\n" + keptLines);
  EXPECT_EQ(errors, "");
  // The two parts and the marker are gone. The directory OLD.P03, the young set and the file of no
  // upload remain.
  EXPECT_EQ(listNames(store), "NEW.P01 NEW.P02 OLD.P03 README.TXT");
  // One line for the upload removed, in the system log and the log file.
  const std::string line =
      "done=removed upload=\"OLD\" file=\"old.zip\" bytes=3000 parts=3 "
      "present=2 files=3 left=1 age-days=33 directory=\"" +
      store + "\"";
  // The counts in the line differ on purpose: present=2 are the parts, files=3 adds the marker,
  // and left=1 is the directory OLD.P03. The size is asserted first because the checks below index
  // entry 0.
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].ident, "kolvexctl");
  EXPECT_EQ(log.entries()[0].priority, LogPriority::kInfo);
  EXPECT_EQ(log.entries()[0].line, line);
  const std::string logFile = testing::readFile(dir_.at("kolvex.log"));
  // The log file puts more before the line than the system log does, and that part varies, so only
  // the program name and the end of the line are compared.
  EXPECT_NE(logFile.find(" kolvexctl["), std::string::npos) << logFile;
  EXPECT_TRUE(logFile.ends_with("]: " + line + "\n")) << logFile;
}

// A run of kolvex holds the lock while it stores or joins: the clean-up
// then removes nothing.
TEST_F(StorageTest, TheCleanUpTakesTheRunLock) {
  const PartBuilder stale(randomBytes(3000, 3), "OLD.ZIP", 20, kTimeA);
  store(stale, "OLD", 1, 40 * kSecondsPerDay);
  // Held until the test ends. It is taken in the same process as the command, so the lock must
  // also exclude a second holder within one process for this test to work.
  RunLock run;
  ASSERT_TRUE(
      run.take(dir_.at("spool/MAIL.LCK"), std::chrono::milliseconds(0)).ok());
  std::string out;
  std::string errors;
  // A wait of 0 makes the command give up at once instead of waiting for the lock. The stale part
  // must survive, and standard output stays empty because nothing was done.
  EXPECT_EQ(runKolvexctl({"clean", "--older-than", "30", "--wait", "0",
                          "--directory", dir_.path()},
                         &out, &errors),
            kExitProblems);
  EXPECT_EQ(out, "");
  EXPECT_EQ(errors, "kolvexctl clean: cannot get the run lock: " +
                        dir_.at("spool/MAIL.LCK") +
                        ": held by another run; nothing removed\n");
  EXPECT_EQ(listNames(dir_.at("store")), "OLD.P01");
  // A dry run removes nothing, so it needs no lock.
  out.clear();
  errors.clear();
  // The lock is still held here, so success shows that the dry run does not ask for it.
  EXPECT_EQ(runKolvexctl({"clean", "--older-than", "30", "--wait", "0",
                          "--dry-run", "--directory", dir_.path()},
                         &out, &errors),
            kExitSound)
      << errors;
  EXPECT_NE(out.find("would remove " + dir_.at("store/OLD.P01") + "\n"),
            std::string::npos)
      << out;
}

// Listing changes nothing: not a byte, not a time stamp.
TEST_F(StorageTest, TheReportChangesNothing) {
  PartBuilder parts(randomBytes(3000, 3), "REP.ZIP", 20, kTimeA);
  // One damaged character in an otherwise complete set: with all parts there, the data lines are
  // walked too, so this covers more reading than the headers and footers.
  parts.damageChar(2, 4, 10);
  // Dated two hours back, so that a rewrite, even with the same bytes, would show as a new
  // modification time.
  for (int part : {1, 2, 3}) store(parts, "REP", part, 7200);
  struct stat before;
  ASSERT_EQ(stat(dir_.at("store/REP.P02").c_str(), &before), 0);
  const std::string text = testing::readFile(dir_.at("store/REP.P02"));
  std::string out;
  std::string errors;
  EXPECT_EQ(
      runKolvexctl({"storage", "--directory", dir_.path()}, &out, &errors),
      kExitSound);
  struct stat after;
  ASSERT_EQ(stat(dir_.at("store/REP.P02").c_str(), &after), 0);
  EXPECT_EQ(testing::readFile(dir_.at("store/REP.P02")), text);
  EXPECT_EQ(after.st_mtime, before.st_mtime);
  // Also shows that the command leaves no extra file of its own in the storage directory.
  EXPECT_EQ(listNames(dir_.at("store")), "REP.P01 REP.P02 REP.P03");
}

// Needs no server directory: wrong command lines must be refused before any configuration is read,
// with the usage exit code. Errors about an option's use in a known command name that command;
// unknown options, unknown commands and missing values come with the bare program name.
TEST(StorageCommand, WrongCommandLines) {
  TempDir dir;
  const struct {
    std::vector<std::string> arguments;
    const char* error;  // the first line on standard error
  } cases[] = {
      {{"clean"}, "kolvexctl clean: --older-than is needed"},
      {{"clean", "--older-than", "x"},
       "kolvexctl clean: --older-than takes a whole number from 0 to 100000, "
       "not \"x\""},
      {{"clean", "--older-than", "-3"},
       "kolvexctl clean: --older-than takes a whole number from 0 to 100000, "
       "not \"-3\""},
      {{"clean", "--older-than"}, "kolvexctl: --older-than needs a value"},
      {{"storage", "--older-than", "1.5"},
       "kolvexctl storage: --older-than takes a whole number from 0 to "
       "100000, not \"1.5\""},
      {{"storage", "--user", "bbs"},
       "kolvexctl storage: --user is no option of storage"},
      {{"storage", "--dry-run"},
       "kolvexctl storage: --dry-run is no option of storage"},
      {{"storage", "--verbose"}, "kolvexctl: unknown option --verbose"},
      {{"check", "--verbose", "--user", "bbs"},
       "kolvexctl: unknown option --verbose"},
      {{"storage", "clean"}, "kolvexctl: one command only, not also \"clean\""},
      {{"tidy"}, "kolvexctl: unknown command \"tidy\""},
      {{}, "kolvexctl: no command given"},
  };
  for (const auto& c : cases) {
    std::string out;
    std::string errors;
    EXPECT_EQ(runKolvexctl(c.arguments, &out, &errors), kExitUsage) << errors;
    // Only the first line is compared, so further text may follow it.
    EXPECT_EQ(errors.substr(0, errors.find('\n')), c.error);
    EXPECT_EQ(out, "");
  }
  std::string out;
  std::string errors;
  // A correct command line on an empty directory: the missing configuration gives the exit code
  // for problems, not the one for wrong usage.
  EXPECT_EQ(runKolvexctl({"storage", "--directory", dir.path()}, &out, &errors),
            kExitProblems);
  EXPECT_EQ(errors, "kolvexctl storage: kolvex.cfg cannot be read: " +
                        dir.at("kolvex.cfg") + ": No such file or directory\n");
}

}  // namespace
}  // namespace kolvex::ctl

namespace kolvex::ctl {
namespace {

// kolvexctl unlock clears a call's lock and count, and leaves the others.
TEST_F(StorageTest, UnlockClearsACallsGuessingState) {
  // Lock and count are set relative to the real clock, because the command runs on the real one:
  // the lock of DL9XX ends an hour from now and is therefore still in force. DL2ABC has a count of
  // 3 and a 0 in place of a lock's end.
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  const std::string later = std::to_string(now + 3600);
  const std::string first = std::to_string(now - 60);
  writeFile(dir_.at("kolvex.gst"), "DL9XX " + first + " 10 " + later +
                                       "\nDL2ABC " + first + " 3 0\n");
  std::string out;
  std::string errors;
  // The call is given in lower case and must match the upper-case entry.
  EXPECT_EQ(runKolvexctl({"unlock", "dl9xx", "--directory", dir_.path()},
                         &out, &errors),
            kExitSound)
      << errors;
  // Only the start is compared, since the time that follows changes with each run.
  EXPECT_EQ(out.find("kolvexctl unlock: DL9XX was locked until "), 0u) << out;
  EXPECT_EQ(testing::readFile(dir_.at("kolvex.gst")),
            "DL2ABC " + first + " 3 0\n");
  out.clear();
  // Unlocking a call that has no entry is no error: it says so and succeeds, so the command can be
  // repeated.
  EXPECT_EQ(runKolvexctl({"unlock", "DL9XX", "--directory", dir_.path()},
                         &out, &errors),
            kExitSound);
  EXPECT_EQ(out,
            "kolvexctl unlock: DL9XX is not locked, and no unfitting answer "
            "of it is counted\n");
  EXPECT_EQ(runKolvexctl({"unlock", "DL2ABC", "--directory", dir_.path()},
                         &out, &errors),
            kExitSound);
  // DL2ABC was not locked, yet its count is cleared as well. It was the last entry, and the file
  // is then removed rather than left empty.
  EXPECT_FALSE(testing::fileExists(dir_.at("kolvex.gst")));
  errors.clear();
  EXPECT_EQ(runKolvexctl({"unlock", "--directory", dir_.path()}, &out,
                         &errors),
            kExitUsage);
  EXPECT_EQ(errors.find("kolvexctl unlock: name the call to unlock\n"), 0u);
}

}  // namespace
}  // namespace kolvex::ctl
