/*
 * Checks the parser with tables of accepted and refused argument lists, then runs the tool itself
 * through ToolWorld. Accepted lines are flattened into one string by summary(), so a single
 * comparison covers the verb, the files and the options. Refused lines are compared by their full
 * message, which fixes the wording along with the rule. Help and version are not part of the
 * summary; the last test covers them by exit code and output.
 */
#include "tools/kolvex7p/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/kolvex7p/tool.h"
#include "tools/kolvex7p/tool_test_util.h"

namespace kolvex::tool {
namespace {

// "encode [a] parts=3 o=out force": what a parsed line holds.
std::string summary(const CommandLine& line) {
  std::string text = line.verb + " [";
  for (size_t i = 0; i < line.files.size(); ++i) {
    text += (i ? " " : "") + line.files[i];
  }
  text += "]";
  // An optional field appears only when set, so one set by mistake adds a word and fails the case.
  // The order is fixed here, wherever the options stood in the arguments.
  if (line.parts) text += " parts=" + std::to_string(*line.parts);
  if (line.partLines) text += " lines=" + std::to_string(*line.partLines);
  if (line.name) text += " name=" + *line.name;
  if (line.outputDirectory) text += " o=" + *line.outputDirectory;
  if (line.force) text += " force";
  if (line.quiet) text += " quiet";
  return text;
}

// The cases place options before the verb, between files and after them, with both ways to give a
// value. After "--" even "--parts" must end up among the files.
TEST(ParseCommandLine, TakesEachVerbWithItsOptions) {
  const struct {
    std::vector<std::string> arguments;
    std::string parsed;
  } cases[] = {
      {{"encode", "a.zip"}, "encode [a.zip]"},
      {{"encode", "a.zip", "--parts", "3", "-o", "out"},
       "encode [a.zip] parts=3 o=out"},
      {{"--force", "encode", "--part-lines=512", "a.zip", "--name", "B.ZIP"},
       "encode [a.zip] lines=512 name=B.ZIP force"},
      {{"decode", "a", "b", "-o=x", "c"}, "decode [a b c] o=x"},
      {{"decode", "--", "--parts", "-"}, "decode [--parts -]"},
      {{"correct", "a.zip", "a.err", "--force"}, "correct [a.zip a.err] force"},
      {{"decode", "-q", "-", "a"}, "decode [- a] quiet"},
      {{"encode", "a", "--quiet"}, "encode [a] quiet"},
  };
  for (const auto& c : cases) {
    // Each case needs a new line, because the parser adds to the verb and files it finds there and
    // clears nothing.
    CommandLine line;
    std::string error;
    ASSERT_TRUE(parseCommandLine(c.arguments, &line, &error)) << error;
    EXPECT_EQ(summary(line), c.parsed);
  }
}

// 0 and 513 lie just outside their ranges, while "12x" fails as text. "decode a --parts 2" reads
// well as a number and is refused only by the check against the verb.
TEST(ParseCommandLine, RefusesWithOneLine) {
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{}, "say what to do: encode, decode or correct"},
      {{"join", "a"}, "unknown command \"join\": encode, decode or correct"},
      {{"encode"}, "encode takes one FILE"},
      {{"encode", "a", "b"}, "encode takes one FILE"},
      {{"decode"}, "decode takes at least one FILE"},
      {{"correct", "a"}, "correct takes a FILE and a REPORT"},
      {{"encode", "a", "--parts", "0"},
       "--parts takes a number from 1 to 255, not \"0\""},
      {{"encode", "a", "--part-lines", "513"},
       "--part-lines takes a number from 1 to 512, not \"513\""},
      {{"encode", "a", "--parts", "12x"},
       "--parts takes a number from 1 to 255, not \"12x\""},
      {{"encode", "a", "--parts", "2", "--part-lines", "2"},
       "give --parts or --part-lines, not both"},
      {{"decode", "a", "--parts", "2"}, "--parts is no option of decode"},
      {{"decode", "a", "--frobnicate"}, "unknown option --frobnicate"},
      {{"decode", "a", "-o"}, "-o needs a value"},
      {{"decode", "a", "--force=yes"}, "--force takes no value"},
      {{"decode", "a", "-o="}, "-o needs a value"},
      {{"decode", "a", "-o", ""}, "-o needs a value"},
      {{"encode", "a", "--name="}, "--name needs a value"},
      {{"decode", "a", "-q=1"}, "-q takes no value"},
  };
  for (const auto& c : cases) {
    CommandLine line;
    std::string error;
    // Goes on after a failed case, so one run shows them all; the expected message tells which
    // case it was.
    EXPECT_FALSE(parseCommandLine(c.arguments, &line, &error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

// Help and version on standard output, exit 0; a wrong line is one line
// on standard error, exit 1.
TEST(RunTool, AnswersHelpVersionAndBadUse) {
  ToolWorld world;
  EXPECT_EQ(world.run({"--help"}), kExitDone);
  EXPECT_TRUE(world.out().starts_with("kolvex-7p: 7PLUS files")) << world.out();
  // "decode" without a file is refused further down; here it passes because --version skips the
  // check of verb and files.
  EXPECT_EQ(world.run({"decode", "--version"}), kExitDone);
  EXPECT_TRUE(world.out().starts_with("kolvex-7p (Kolvex) ")) << world.out();
  EXPECT_EQ(world.err(), "");
  EXPECT_EQ(world.run({"decode"}), kExitBadUse);
  EXPECT_EQ(world.err(),
            "kolvex-7p: decode takes at least one FILE (see kolvex-7p "
            "--help)\n");
  // Relies on out() holding the last run's output alone, since the runs before this one did print.
  EXPECT_EQ(world.out(), "");
}

}  // namespace
}  // namespace kolvex::tool
