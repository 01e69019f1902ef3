#include "web/page_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/part_builder.h"
#include "tools/kolvex7p/tool.h"
#include "tools/kolvex7p/tool_test_util.h"

namespace kolvex::page {
namespace {

using testing::PartBuilder;
using testing::randomBytes;
using tool::kSampleTime;
using tool::ToolWorld;

struct Input {
  std::string name;
  std::string bytes;
};

std::string message(const PartBuilder& parts, int part,
                    const std::string& from = "KOLVEX@MYBBS") {
  return "SP DL1ABC@MYBBS < MYBBS\n7+ File: " + parts.partFileName(part) +
         "\n\nDestination: \\PUB/" + parts.partFileName(part) +
         "\n7PFrom: " + from + "\n" + parts.partText(part) + "/EX\n";
}

std::string mailbox(const PartBuilder& parts) {
  std::string text = "SP DL1ABC @ MYBBS < DL2XYZ\nSunday\n\n73\n/EX\n";
  for (int part = 1; part <= parts.partCount(); ++part) {
    text += message(parts, part);
  }
  return text;
}

// The names sorted, with a blank between, as ToolWorld::names lists them.
std::string joined(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

std::string said(const PageResult& result, bool error) {
  std::string text;
  for (const PageResult::Message& message : result.messages) {
    if (message.error == error) text += message.text;
  }
  return text;
}

// The page runs the tool itself: for the same inputs it says what the tool
// says on Linux, exits as it does and writes the same files, bytes and time
// stamps; only the files are offered for download instead.
TEST(PageCore, RunsTheToolAsTheProgramDoes) {
  PartBuilder three(randomBytes(20000, 1), "TEST.ZIP", 135, kSampleTime);
  PartBuilder lost = three;
  lost.dropLine(2, 30);
  PartBuilder unsafe(randomBytes(300, 2), "../EVIL.ZIP", 10, kSampleTime);
  const struct {
    const char* name;
    std::vector<Input> inputs;
    std::vector<std::string> arguments;
  } cases[] = {
      {"decoded", {{"mail.txt", mailbox(three)}}, {"decode", "mail.txt"}},
      {"two inputs, a report",
       {{"a.txt", message(lost, 3) + message(lost, 1)},
        {"b.txt", message(lost, 2)}},
       {"decode", "a.txt", "b.txt"}},
      {"junk and an empty file",
       {{"junk.bin", randomBytes(5000, 3)}, {"empty.txt", ""}},
       {"decode", "junk.bin", "empty.txt"}},
      {"an unsafe header name", {{"m.txt", message(unsafe, 1)}},
       {"decode", "m.txt"}},
      {"encoded", {{"sample.bin", randomBytes(30000, 4)}},
       {"encode", "sample.bin", "--part-lines", "200"}},
      {"a name that is no DOS name",
       {{"a long name.bin", randomBytes(100, 5)}},
       {"encode", "a long name.bin"}},
      {"sent under --name", {{"a long name.bin", randomBytes(100, 5)}},
       {"encode", "a long name.bin", "--name", "SHORT.BIN"}},
      {"a report that fits nothing",
       {{"test.zip", randomBytes(500, 6)}, {"r.txt", "no report here\n"}},
       {"correct", "test.zip", "r.txt"}},
      {"a bad option", {}, {"decode", "--parts", "3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToolWorld world;
    PageCore page;
    for (const Input& input : c.inputs) {
      world.write(input.name, input.bytes);
      page.addInput(input.name, input.bytes, kSampleTime,
                    static_cast<int64_t>(input.bytes.size()));
    }
    const int exitCode = world.run(c.arguments);
    const PageResult& result = page.run(c.arguments);
    EXPECT_EQ(result.exitCode, exitCode);
    EXPECT_EQ(said(result, false), world.out());
    EXPECT_EQ(said(result, true), world.err());
    std::vector<std::string> names;
    for (const Input& input : c.inputs) names.push_back(input.name);
    for (const PageFile& file : result.files) {
      names.push_back(file.written.name);
      EXPECT_EQ(file.bytes, world.read(file.written.name));
      if (file.written.kind == tool::WrittenFile::Kind::kDecoded) {
        EXPECT_EQ(file.time, world.timeOf(file.written.name));
      }
      EXPECT_EQ(file.download, file.written.name);
    }
    EXPECT_EQ(joined(names), world.names());
  }
}

// What the page offers beside each file: the title and address of a
// report, the .zip of a decoded file, the parts in one .zip and one text.
TEST(PageCore, OffersEachFileWithWhatToDoWithIt) {
  PartBuilder lost(randomBytes(20000, 7), "TEST.ZIP", 135, kSampleTime);
  lost.dropLine(1, 5);
  PageCore page;
  const std::string mail = mailbox(lost);
  page.addInput("mail.txt", mail, 0, static_cast<int64_t>(mail.size()));
  const PageResult& report = page.run({"decode", "mail.txt"});
  ASSERT_EQ(report.files.size(), 1u);
  EXPECT_EQ(report.files[0].written.kind, tool::WrittenFile::Kind::kReport);
  EXPECT_EQ(report.files[0].written.title, "PUB/TEST.ERR");
  EXPECT_EQ(report.files[0].written.address, "KOLVEX@MYBBS");
  EXPECT_EQ(report.files[0].zipName, "");

  PartBuilder whole(randomBytes(20000, 7), "TEST.ZIP", 135, kSampleTime);
  const std::string good = mailbox(whole);
  page.addInput("mail.txt", good, 0, static_cast<int64_t>(good.size()));
  const PageResult& decoded = page.run({"decode", "mail.txt"});
  ASSERT_EQ(decoded.files.size(), 1u);
  EXPECT_EQ(decoded.files[0].zipName, "test.zip.zip");
  const std::string zip = page.fileZip(0);
  // The zip's one entry: stored, its DOS time and date, its name, the bytes.
  ASSERT_GT(zip.size(), 30u + 8u + whole.bytes().size());
  EXPECT_EQ(zip.substr(0, 4), "PK\x03\x04");
  EXPECT_EQ(zip.substr(10, 4), std::string("\x00\x60\x65\x1E", 4));
  EXPECT_EQ(zip.substr(30, 8), "test.zip");
  EXPECT_EQ(zip.substr(38, whole.bytes().size()), whole.bytes());

  const std::string source = randomBytes(20000, 8);
  page.addInput("tool.bin", source, kSampleTime,
                static_cast<int64_t>(source.size()));
  const PageResult& parts = page.run({"encode", "tool.bin"});
  ASSERT_EQ(parts.files.size(), 3u);
  EXPECT_EQ(parts.partsZipName, "TOOL-parts.zip");
  EXPECT_EQ(parts.partsTextName, "TOOL-parts.txt");
  const std::string text = page.partsText();
  for (int part = 1; part <= 3; ++part) {
    const std::string title = "TOOL.P0" + std::to_string(part);
    EXPECT_NE(text.find("Title: " + title + " (message " +
                        std::to_string(part) + " of 3)\n" +
                        parts.files[part - 1].bytes),
              std::string::npos);
  }
  // The text decodes to the file again.
  page.addInput("parts.txt", text, 0, static_cast<int64_t>(text.size()));
  const PageResult& again = page.run({"decode", "parts.txt"});
  ASSERT_EQ(again.files.size(), 1u);
  EXPECT_EQ(again.files[0].bytes, source);
}

// A page's files may land on Windows: a header name that Windows cannot
// hold is refused as the Windows tool refuses it, and a name that is no
// UTF-8 is offered as that tool names its file, in code page 437.
TEST(PageCore, NamesItsDownloadsAsWindowsCan) {
  PageCore page;
  const std::string reserved = mailbox(
      PartBuilder(randomBytes(300, 9), "CON.ZIP", 10, kSampleTime));
  page.addInput("m.txt", reserved, 0, static_cast<int64_t>(reserved.size()));
  const PageResult& refused = page.run({"decode", "m.txt"});
  EXPECT_EQ(refused.exitCode, tool::kExitNotDone);
  EXPECT_EQ(said(refused, true),
            "kolvex-7p: a header names the file \"con.zip\", which Windows "
            "cannot hold as a file name; not written\n");
  EXPECT_TRUE(refused.files.empty());

  const std::string dos = mailbox(
      PartBuilder(randomBytes(300, 9), "M\x84RZ.TXT", 10, kSampleTime));
  page.addInput("m.txt", dos, 0, static_cast<int64_t>(dos.size()));
  const PageResult& decoded = page.run({"decode", "m.txt"});
  ASSERT_EQ(decoded.files.size(), 1u);
  EXPECT_NE(page.resultJson().find("\"download\":\"m\xC3\xA4rz.txt\""),
            std::string::npos)
      << page.resultJson();
  // The message names it as the download does, not in Latin-1 (U+0084).
  EXPECT_NE(page.resultJson().find("\"text\":\"wrote m\xC3\xA4rz.txt: "),
            std::string::npos)
      << page.resultJson();
}

// A file larger than the tool reads is refused by its size, as the
// program refuses it, without its bytes ever being handed over.
TEST(PageCore, RefusesAnInputLargerThanTheToolReads) {
  PageCore page;
  page.addInput("huge.txt", "", 0, tool::kMaxInputBytes + 1);
  const PageResult& result = page.run({"decode", "huge.txt"});
  EXPECT_EQ(result.exitCode, tool::kExitBadUse);
  EXPECT_EQ(said(result, true),
            "kolvex-7p: cannot read huge.txt: larger than 268435456 bytes\n");
  EXPECT_TRUE(result.files.empty());
}

TEST(JsonString, EscapesWhatJsonCannotHoldAndKeepsUtf8) {
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a \"b\" \\c", "\"a \\\"b\\\" \\\\c\""},
      {"line\nend\x1B", "\"line\\u000Aend\\u001B\""},
      {"Gr\xC3\xBC\xC3\x9F" "e", "\"Gr\xC3\xBC\xC3\x9F" "e\""},
      {"caf\xE9", "\"caf\\u00E9\""},              // Latin-1, not UTF-8
      {"\xC3", "\"\\u00C3\""},                    // a sequence cut short
      {"\xED\xA0\x80", "\"\\u00ED\\u00A0\\u0080\""},  // a surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jsonString(c.text), c.json) << c.text;
  }
}

}  // namespace
}  // namespace kolvex::page
