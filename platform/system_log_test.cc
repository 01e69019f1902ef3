/*
 * Tests the escaping of text, the appending to a log file and the routing done by Log. The file
 * tests work in a temporary directory and read the result back, while the Log tests put capturing
 * objects in place of syslog and standard error and compare what these collected. Time and process
 * id differ from run to run, so textOfFileLine checks their shape and returns the text behind
 * them.
 */
#include "platform/system_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/console.h"
#include "testing/test_util.h"

namespace kolvex {
namespace {

using testing::readFile;
using testing::TempDir;

// The bytes 0x7F, 0x80 and 0xFF lie just above the printable range and at the top of the byte
// range. The NUL case passes its length 4, since a string made from the bare literal would end
// before the NUL.
TEST(PrintableText, KeepsPrintableAsciiAndEscapesTheRest) {
  const struct {
    std::string text;
    std::string printable;
  } cases[] = {
      {"DL1ABC", "DL1ABC"},
      {"\\FILES\\X.ZIP", "\\FILES\\X.ZIP"},
      {"say \"hi\"", "say \\x22hi\\x22"},
      {"a\nb\rc\td", "a\\x0Ab\\x0Dc\\x09d"},
      {std::string("nul\0", 4), "nul\\x00"},
      {"\x7f\x80\xff", "\\x7F\\x80\\xFF"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printableText(c.text), c.printable) << c.text;
  }
}

// The limit counts bytes of the input, not of the result: two line feeds out of three become eight
// characters, then the dots. A text of exactly the limit, "abcd" with 4, gets no dots.
TEST(PrintableText, CutsALongTextBeforeEscaping) {
  EXPECT_EQ(printableText(std::string(10, 'x'), 4), "xxxx...");
  EXPECT_EQ(printableText("\n\n\n", 2), "\\x0A\\x0A...");
  EXPECT_EQ(printableText("abcd", 4), "abcd");
}

// The text after "<time> kolvex[<pid>]: " of a log file line, the time in
// ISO form with its offset ("2026-12-20T12:34:56+0100"); "?" when the line
// does not begin so.
std::string textOfFileLine(std::string_view line) {
  // In this pattern 'd' stands for a digit and '+' for either sign of the offset; other characters
  // stand for themselves.
  constexpr std::string_view kTimeShape = "dddd-dd-ddTdd:dd:dd+dddd";
  if (line.size() < kTimeShape.size()) return "?";
  for (size_t i = 0; i < kTimeShape.size(); ++i) {
    const char c = line[i];
    const bool fits = kTimeShape[i] == 'd'   ? (c >= '0' && c <= '9')
                      : kTimeShape[i] == '+' ? (c == '+' || c == '-')
                                             : c == kTimeShape[i];
    if (!fits) return "?";
  }
  line.remove_prefix(kTimeShape.size());
  if (!line.starts_with(" kolvex[")) return "?";
  // The 8 is the length of " kolvex[", just matched.
  line.remove_prefix(8);
  size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') {
    ++digits;
  }
  line.remove_prefix(digits);
  if (digits == 0 || !line.starts_with("]: ")) return "?";
  return std::string(line.substr(3));
}

TEST(AppendLogLine, AppendsOneStampedLinePerCall) {
  TempDir dir;
  const std::string path = dir.at("kolvex.log");
  EXPECT_EQ(appendLogLine(path, "kolvex", "first"), "");
  EXPECT_EQ(appendLogLine(path, "kolvex", "second"), "");
  const std::string text = readFile(path);
  ASSERT_TRUE(text.ends_with("\n")) << text;
  const size_t lineEnd = text.find('\n');
  EXPECT_EQ(textOfFileLine(text.substr(0, lineEnd)), "first") << text;
  // The 2 takes off both the first line end and the last one. A third line would stay in the piece
  // and fail the comparison.
  EXPECT_EQ(textOfFileLine(text.substr(lineEnd + 1, text.size() - lineEnd - 2)),
            "second")
      << text;
}

// The open fails for all three paths, so the error text comes from the first return of
// appendLogLine. The reasons are the wording of strerror on Linux.
TEST(AppendLogLine, NamesThePathAndTheReasonWhenItCannotWrite) {
  TempDir dir;
  testing::makeDirectory(dir.at("adir"));
  ASSERT_EQ(::mkfifo(dir.at("fifo").c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {dir.at("adir"), "Is a directory"},
      {dir.at("missing/kolvex.log"), "No such file or directory"},
      // A FIFO without a reader fails at once, never waits.
      {dir.at("fifo"), "No such device or address"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(appendLogLine(c.path, "kolvex", "line"), c.path + ": " + c.reason)
        << c.path;
  }
}

// The three priorities go through one Log, so the captured order shows as well that entries keep
// the order of the calls. The info line must be absent from the console.
TEST(Log, EveryLineToTheSystemLogAndTheFileFailuresToStandardError) {
  TempDir dir;
  CapturingSystemLog system;
  CapturingConsole errors;
  Log log(system, errors, dir.at("kolvex.log"));
  log.write("7pserv", LogPriority::kInfo, "served");
  log.write("7pserv", LogPriority::kWarning, "refused");
  log.write("7pserv", LogPriority::kError, "failed");

  ASSERT_EQ(system.entries().size(), 3u);
  EXPECT_EQ(system.entries()[0].ident, "7pserv");
  EXPECT_EQ(system.entries()[0].priority, LogPriority::kInfo);
  EXPECT_EQ(system.entries()[1].priority, LogPriority::kWarning);
  EXPECT_EQ(system.entries()[2].priority, LogPriority::kError);
  EXPECT_EQ(system.text(), "served\nrefused\nfailed\n");
  EXPECT_EQ(errors.text(), "7pserv: refused\n7pserv: failed\n");
  const std::string file = readFile(dir.at("kolvex.log"));
  EXPECT_NE(file.find("7pserv["), std::string::npos) << file;
  EXPECT_NE(file.find("]: served\n"), std::string::npos) << file;
  EXPECT_NE(file.find("]: failed\n"), std::string::npos) << file;
}

// O_CREAT makes a file but not its directory, so the append fails. The line is of priority info,
// which by itself puts nothing on the console: the text there is the complaint about the file
// alone.
TEST(Log, SaysOnStandardErrorWhenTheLogFileCannotBeWritten) {
  TempDir dir;
  CapturingSystemLog system;
  CapturingConsole errors;
  Log log(system, errors, dir.at("none/kolvex.log"));
  log.write("kolvex", LogPriority::kInfo, "served");
  EXPECT_EQ(system.text(), "served\n");
  EXPECT_EQ(errors.text(), "kolvex: cannot append to the log file " +
                               dir.at("none/kolvex.log") +
                               ": No such file or directory\n");
}

TEST(Log, WithoutALogFileWritesOnlyTheSystemLog) {
  CapturingSystemLog system;
  CapturingConsole errors;
  Log log(system, errors, "");
  log.write("kolvex", LogPriority::kInfo, "served");
  EXPECT_EQ(system.text(), "served\n");
  EXPECT_EQ(errors.text(), "");
}

}  // namespace
}  // namespace kolvex
