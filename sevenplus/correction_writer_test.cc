#include "sevenplus/correction_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "sevenplus/correction_reader.h"
#include "sevenplus/report_writer.h"
#include "testing/part_builder.h"
#include "testing/string_file.h"

namespace kolvex::testing {
namespace {

constexpr FileTime kTime = 0x1E656000;

// A correction as a user's tool keeps it: each message in a file of its
// own, test.cor, test.c01 ..., with its section CRC computed over the file.
class FileCorrection : public CorrectionSink {
 public:
  explicit FileCorrection(StringFileSystem& fs) : fs_(fs) { open("test.cor"); }

  File& text() override { return *file_; }
  bool endSection() override {
    if (!file_->close().ok()) return false;
    std::string error;
    (void)appendCorrectionCrc(fs_, name_, 0, &error);
    return openFile(fs_, name_, OpenMode::kAppend, Translation::kText,
                    kDefaultBufferSize, &file_)
        .ok();
  }
  bool beginContinuation(int number) override {
    if (!file_->close().ok()) return false;
    char name[16];
    std::snprintf(name, sizeof name, "test.c%02x", number);
    open(name);
    return file_ != nullptr;
  }
  void finish() { ASSERT_TRUE(file_->close().ok()); }

  std::vector<std::string> names;

 private:
  void open(const std::string& name) {
    name_ = name;
    names.push_back(name);
    ASSERT_TRUE(openFile(fs_, name, OpenMode::kWrite, Translation::kText,
                         kDefaultBufferSize, &file_)
                    .ok());
  }

  StringFileSystem& fs_;
  std::string name_;
  std::unique_ptr<File> file_;
};

class CorrectionWriterTest : public ::testing::Test {
 protected:
  CorrectionWriterTest() : bytes_(randomBytes(21740, 9)) {}

  // Writes the correction for `lists` (the report after its report line).
  void write(const std::string& lists, int32_t sizeLimit) {
    FileCorrection sink(fs_);
    auto report = fileReading(lists);
    auto source = fileReading(bytes_, Translation::kBinary);
    ASSERT_TRUE(writeCorrectionText(*report, *source,
                                    static_cast<int32_t>(bytes_.size()), 0x87,
                                    textLines(), sizeLimit, sink));
    sink.finish();
    names_ = sink.names;
  }
  std::string textLines() const {
    return correctionTextLines("TEST.COR", "test.zip",
                               static_cast<int32_t>(bytes_.size()), 0x87,
                               kTime);
  }
  // The data line of line `line` of part `part`, as the part encoder wrote
  // it.
  std::string line(int part, int line) const {
    return dataLine(bytes_.substr(((part - 1) * 135 + line) * 62, 62), line);
  }

  std::string bytes_;
  StringFileSystem fs_;
  std::vector<std::string> names_;
};

TEST_F(CorrectionWriterTest, WritesTheMissingLinesWithTheirMarkers) {
  write("02\n01A 01B FFF\n03\n000 FFF\n[0]\n00\n", 9424);
  ASSERT_EQ(names_, std::vector<std::string>{"test.cor"});
  const std::string section =
      "7PLUS correction: TEST.ZIP 21740 087 [1E656000]\n P02:\n L01A:\n" +
      line(2, 26) + "\n L01B:\n" + line(2, 27) + "\n P03:\n L000:\n" +
      line(3, 0) + "\n P00:\n";
  char crc[16];
  std::snprintf(crc, sizeof crc, "CRC %04X\n", sectionCrcOf(section));
  EXPECT_EQ(fs_.fileText("test.cor"), " go_text. TEST.COR\n" + section + crc);
}

TEST_F(CorrectionWriterTest, EndsTheListAtALineBeyondTheFile) {
  write("01\n000 7FF 001 FFF\n00\n", 9424);
  const std::string text = fs_.fileText("test.cor");
  EXPECT_NE(text.find(" L000:\n" + line(1, 0) + "\n P00:\nCRC "),
            std::string::npos)
      << text;
}

// Past the size limit a message ends and the next begins with the text
// lines and the marker of the part being sent; every one passes its check,
// and read in turn they give every line.
TEST_F(CorrectionWriterTest, SplitsALargeCorrectionIntoMessagesThatReadBack) {
  std::string lists = "01\n";
  for (int n = 0; n < 10; ++n) lists += "00" + std::to_string(n) + " ";
  lists += "FFF\n02\n000 001 FFF\n00\n";
  write(lists, 300);
  // 68 counted for the text lines, 7 for a part marker, 78 for a line.
  ASSERT_EQ(names_.size(), 4u);
  EXPECT_EQ(names_[3], "test.c03");
  std::vector<std::pair<int, int>> corrected;
  for (size_t i = 0; i < names_.size(); ++i) {
    const std::string text = fs_.fileText(names_[i]);
    SCOPED_TRACE(names_[i] + ":\n" + text);
    EXPECT_TRUE(text.starts_with(textLines()));
    EXPECT_EQ(text.ends_with(kTextEnd), i + 1 < names_.size());
    std::string error;
    EXPECT_EQ(verifyCorrectionCrc(fs_, names_[i], &error), 0) << error;

    std::unique_ptr<File> in;
    ASSERT_TRUE(openFile(fs_, names_[i], OpenMode::kRead, Translation::kText,
                         kDefaultBufferSize, &in)
                    .ok());
    CorrectionFile correction;
    ASSERT_TRUE(readCorrectionStart(*in, &correction));
    EXPECT_EQ(correction.name, "TEST.ZIP");
    EXPECT_EQ(correction.fileSize, 21740);
    EXPECT_EQ(correction.sourceTime, kTime);
    auto sink = std::make_shared<std::string>();
    auto out = fileWriting(sink);
    std::string expected;
    for (int part = 1; part <= 2; ++part) {
      for (int n = 0; n < 10; ++n) {
        if (lookUpCorrection(*in, correction, part, n, *out) ==
            CorrectionLookup::kCorrected) {
          corrected.push_back({part, n});
          expected += line(part, n) + "\n";
        }
      }
    }
    ASSERT_TRUE(out->flush());
    EXPECT_EQ(*sink, expected);
  }
  std::vector<std::pair<int, int>> all;
  for (int n = 0; n < 10; ++n) all.push_back({1, n});
  all.push_back({2, 0});
  all.push_back({2, 1});
  EXPECT_EQ(corrected, all);
}

// A sink that cannot end a message: the correction stops there, and the
// stream is not asked for again.
class RefusingSink : public CorrectionSink {
 public:
  RefusingSink() : out_(fileWriting(std::make_shared<std::string>())) {}
  File& text() override {
    EXPECT_FALSE(refused_) << "stream asked for after a failure";
    return *out_;
  }
  bool endSection() override {
    refused_ = true;
    return false;
  }
  bool beginContinuation(int) override {
    ADD_FAILURE() << "continued after a failure";
    return true;
  }

 private:
  std::unique_ptr<File> out_;
  bool refused_ = false;
};

TEST_F(CorrectionWriterTest, StopsWhenTheSinkFails) {
  RefusingSink sink;
  auto report = fileReading("01\n000 001 002 003 004 005 FFF\n00\n");
  auto source = fileReading(bytes_, Translation::kBinary);
  EXPECT_FALSE(writeCorrectionText(*report, *source,
                                   static_cast<int32_t>(bytes_.size()), 0x87,
                                   textLines(), 100, sink));
}

}  // namespace
}  // namespace kolvex::testing
