/*
 * Checks the exact text that the report writer produces, then sends a report through a full round:
 * write, close, append the CRC, verify, and read back with the reader's functions. The first two
 * tests write to a string through one stream; the round trip uses a StringFileSystem, because the
 * CRC functions open the report by path.
 */
#include "sevenplus/report_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/file.h"
#include "sevenplus/report_reader.h"
#include "testing/part_builder.h"
#include "testing/string_file.h"

namespace kolvex::testing {
namespace {

TEST(WriteReportLine, WithAndWithoutALongName) {
  auto text = std::make_shared<std::string>();
  auto out = fileWriting(text);
  writeTextStart(*out, "test.err");
  writeReportLine(*out, {"test.zip", 0x87, "", 12345});
  // With a long name the size follows the closing slash; the name in slashes keeps its case, while
  // the short name is put in upper case.
  writeReportLine(*out, {"Test.Zip", 0x1FF, "a long name.zip", 7});
  ASSERT_TRUE(out->flush());
  EXPECT_EQ(*text,
            " go_text. TEST.ERR\n"
            "7PLUS error report: TEST.ZIP 087 12345\n"
            "7PLUS error report: TEST.ZIP 1FF /a long name.zip/ 7\n");
}

TEST(MissingLineList, ListsEighteenNumbersALineAndEndsEachPartWithFff) {
  auto text = std::make_shared<std::string>();
  auto out = fileWriting(text);
  MissingLineList list;
  list.beginPart();
  list.endPart(out.get());  // nothing missing: no list
  list.beginPart();
  list.addMissing(out.get(), 2, 0, 17);
  list.endPart(out.get());
  list.beginPart();
  // Two calls for one part give one part line and a shared count: 1 + 18 = 19, so only 014 is left
  // for the second line, with FFF behind it.
  list.addMissing(out.get(), 0x1A, 1, 1);
  list.addMissing(out.get(), 0x1A, 3, 20);
  EXPECT_EQ(list.missingCount(), 19);
  list.endPart(out.get());
  list.beginPart();
  // Part 1B must not appear in the text, not even as a part line.
  list.addMissing(nullptr, 0x1B, 0, 4);  // counted, not written
  EXPECT_EQ(list.missingCount(), 5);
  list.endPart(nullptr);
  writeReportEnd(*out, 0);
  ASSERT_TRUE(out->flush());
  EXPECT_EQ(*text,
            "02\n000 001 002 003 004 005 006 007 008 009 00A 00B 00C 00D 00E "
            "00F 010 011 \nFFF\n"
            "1A\n001 003 004 005 006 007 008 009 00A 00B 00C 00D 00E 00F 010 "
            "011 012 013 \n014 FFF\n"
            "[0]\n00\n");
}

// A report written with its CRC reads back: its check passes, and its part
// lists give the lines that were written.
TEST(ReportWriter, WritesWhatTheReaderReads) {
  StringFileSystem fs;
  std::unique_ptr<File> out;
  ASSERT_TRUE(openFile(fs, "test.err", OpenMode::kWrite, Translation::kText,
                       kDefaultBufferSize, &out)
                  .ok());
  writeTextStart(*out, "test.err");
  // Taken behind the text start, so the search for the section begins at the report line.
  const int32_t start = static_cast<int32_t>(out->tell());
  writeReportLine(*out, {"test.zip", 0x87, "", 21740});
  MissingLineList list;
  list.beginPart();
  list.addMissing(out.get(), 2, 0x1A, 0x1B);
  list.endPart(out.get());
  list.beginPart();
  list.addMissing(out.get(), 3, 0, 0);
  list.endPart(out.get());
  writeReportEnd(*out, 0x1E656000);
  // Closed before the CRC is appended, so that the buffered text is in the file when it is read by
  // path.
  ASSERT_TRUE(out->close().ok());
  std::string error;
  ASSERT_EQ(appendReportCrc(fs, "test.err", start, &error), 0) << error;
  const std::string text = fs.fileText("test.err");
  const size_t from = text.find("7PLUS");
  // The 4 steps past the "00" line with its LF, which belongs to the section; the CRC line must
  // begin right there.
  const size_t to = text.find("\n00\n") + 4;
  char crcLine[16];
  std::snprintf(crcLine, sizeof crcLine, "CRC %04X\n",
                sectionCrcOf(text.substr(from, to - from)));
  EXPECT_EQ(text.substr(to), crcLine);
  EXPECT_EQ(verifyReportCrc(fs, "test.err", 0, &error), 0) << error;

  std::unique_ptr<File> in;
  ASSERT_TRUE(openFile(fs, "test.err", OpenMode::kRead, Translation::kText,
                       kDefaultBufferSize, &in)
                  .ok());
  ReportLine report;
  ASSERT_TRUE(findReportLine(*in, &report));
  EXPECT_EQ(report.name, "TEST.ZIP");
  EXPECT_EQ(report.linesPerPart, 0x87);
  EXPECT_EQ(report.size, 21740);
  MissingLineWalk walk(*in);
  ASSERT_TRUE(walk.start());
  std::string lines;
  bool newPart = false;
  while (walk.next(&newPart)) {
    lines +=
        std::to_string(walk.part()) + ":" + std::to_string(walk.line()) + " ";
  }
  // 0x1A and 0x1B come back as 26 and 27, and the change to part 3 as a plain entry.
  EXPECT_EQ(lines, "2:26 2:27 3:0 ");

  // One changed digit in a line number keeps the report well formed, so only the CRC can tell.
  std::string changed = text;
  changed.replace(changed.find("01B"), 3, "01C");
  fs.setFile("test.err", changed);
  EXPECT_EQ(verifyReportCrc(fs, "test.err", 0, &error), -7);
}

}  // namespace
}  // namespace kolvex::testing
