/*
 * Checks the configuration reader from single numbers up to a whole file on disk. The early tables
 * call the number and setting parsers directly; parseText then feeds text through line splitting
 * and parsing, to show how comments, empty lines and overlong lines move the positions of the
 * settings. The fixture at the end runs readConfiguration in a test world, where the file can be
 * present, missing or impossible to open.
 */
#include "driver/config.h"

#include <gtest/gtest.h>

#include "server/run_context.h"
#include "testing/string_file.h"
#include "testing/test_run.h"

namespace kolvex {
namespace {

using testing::fileReading;

// Covers the early stops as well as the values: a blank after the sign or a letter at the start
// gives 0, and 0x10 stops at the x. The values beyond 32 bits show the wrap, with 4294967297 -
// 4294967296 = 1.
TEST(ParseNumber, AsAtoiReadsIt) {
  const struct {
    std::string text;
    int32_t expected;
  } cases[] = {
      {"10\n", 10},
      {"  \t-25x", -25},
      {"+7", 7},
      {"", 0},
      {"abc", 0},
      {"- 5", 0},
      {"40000", 40000},
      {"100000\n", 100000},
      {"2147483647", 2147483647},
      {"4294967297", 1},
      {"-2147483648", INT32_MIN},
      {"12 34", 12},
      {"0x10", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseNumber(c.text), c.expected) << c.text;
  }
}

// Each line of the table is setting `number` alone, read into defaults.
TEST(ParseSettingLine, EachSettingAsItsLineGivesIt) {
  const struct {
    int number;
    std::string line;
    // Numbers are compared as text too, so that one table can hold both kinds of setting.
    std::string expected;  // the setting, printed
  } cases[] = {
      {1, "10\n", "10"},
      {1, "\n", "0"},
      {1, "70000\n", "4464"},  // 16 bits kept
      {1, "-1\n", "-1"},
      {2, "40000\n", "40000"},
      {3, "100000\n", "100000"},
      {2, "\n", "0"},
      {4, "  d:\\in\\mail.imp  rest\n", "d:\\in\\mail.imp"},
      {4, "\n", "<unset>"},
      {5, "D:\\FILES\\PUB\\\n", "D:\\FILES\\PUB"},
      {5, "D:\\FILES\\PUB\n", "D:\\FILES"},
      {5, "/srv/bbs/files/ x\n", "/SRV/BBS/FILES"},
      {5, "d:\\files/pub\n", "D:\\FILES"},
      {5, "files\n", "FILES"},
      {5, "\\\n", ""},
      {5, " \n", "<unset>"},
      {6, "homebbs.region\n", "HOMEBBS"},
      {6, " homebbs\n", "<unset>"},
      {6, "db0abc-1\n", "DB0ABC"},
      {6, "a[b]c^_`z{\n", "A[B]C^_`Z"},
      {6, "42\n", "42"},
      {7, "\\store\\up\\\n", "\\store\\up\\"},
      {7, "\n", "<unset>"},
      {8, "3\n", "3"},
      {8, "x\n", "0"},
      {9, "sysop other\n", "SYSOP"},
      {9, "abcdefghijkl\n", "ABCDEFGHI"},
      {9, "\t\n", "<unset>"},
  };
  for (const auto& c : cases) {
    Settings settings;
    // The marker tells a setting that kept its value from one set to empty. For the file
    // directory, a lone backslash gives an empty string, while a blank line leaves the marker.
    settings.spoolPath = settings.fileDirectory = settings.ownBbs =
        settings.storageDirectory = settings.sysopCall = "<unset>";
    parseSettingLine(c.number, c.line, &settings);
    // Listed in the order of the setting numbers, because the check below picks the value at
    // number - 1.
    const std::string values[] = {std::to_string(settings.messagesPerSpool),
                                  std::to_string(settings.partSize),
                                  std::to_string(settings.minPartSize),
                                  settings.spoolPath,
                                  settings.fileDirectory,
                                  settings.ownBbs,
                                  settings.storageDirectory,
                                  std::to_string(settings.queueLimit),
                                  settings.sysopCall};
    EXPECT_EQ(values[c.number - 1], c.expected)
        << "line " << c.number << ": " << c.line;
  }
}

// Begins with default Settings on each call, so nothing carries over between two texts. The split
// lines are handed back through the pointer for checks on the user lines.
Settings parseText(std::string_view text, ConfigurationLines* lines) {
  auto in = fileReading(text);
  *lines = readConfigurationLines(*in);
  Settings settings;
  parseSettings(lines->settings, &settings);
  return settings;
}

// The comments stand before, between and after the settings and take no position. Among the user
// lines the empty one is kept, and the line ends stay on the text.
TEST(ParseSettings, CommentsAreSkippedEmptyLinesCount) {
  ConfigurationLines lines;
  Settings s = parseText(
      "# comment\n5\n40000\n100000\n# between 3 and 4\n\\spool\\MAIL.IMP\n"
      "\\files\\\nhomebbs\n\\store\\\n3\nsysop\n#c\nUSER1 abc\n\nUSER2 x d\n",
      &lines);
  EXPECT_EQ(s.messagesPerSpool, 5);
  EXPECT_EQ(s.partSize, 40000);
  EXPECT_EQ(s.minPartSize, 100000);
  EXPECT_EQ(s.spoolPath, "\\spool\\MAIL.IMP");
  EXPECT_EQ(s.fileDirectory, "\\FILES");
  EXPECT_EQ(s.ownBbs, "HOMEBBS");
  EXPECT_EQ(s.storageDirectory, "\\store\\");
  EXPECT_EQ(s.queueLimit, 3);
  EXPECT_EQ(s.sysopCall, "SYSOP");
  EXPECT_EQ(lines.users,
            (std::vector<std::string>{"USER1 abc\n", "\n", "USER2 x d\n"}));

  // An empty line between 3 and 4 shifts every later setting.
  s = parseText("5\n40000\n100000\n\n\\spool\\MAIL.IMP\n\\files\\\nhomebbs\n",
                &lines);
  EXPECT_EQ(s.spoolPath, "");
  // The spool path has moved into position 5, where the part after its last separator is cut off
  // and the rest is made upper case.
  EXPECT_EQ(s.fileDirectory, "\\SPOOL");
  EXPECT_EQ(s.ownBbs, "\\FILES\\");  // '\' is a call character
  // The storage directory is taken as written, so the call that landed here stays in small
  // letters.
  EXPECT_EQ(s.storageDirectory, "homebbs");
}

TEST(ParseSettings, MissingLinesKeepTheirStartValues) {
  ConfigurationLines lines;
  // Seven lines leave settings 8 and 9 at their defaults and no user lines.
  const Settings s =
      parseText("1\n2\n3\nspool\nfiles\\\nbbs\nstore\\\n", &lines);
  EXPECT_EQ(s.queueLimit, 255);
  EXPECT_EQ(s.sysopCall, "");
  EXPECT_TRUE(lines.users.empty());
  EXPECT_EQ(parseText("", &lines).partSize, 9424);
  EXPECT_EQ(parseText("", &lines).minPartSize, 4092);
}

TEST(ParseSettings, TheRestOfALongLineIsTheNextLine) {
  ConfigurationLines lines;
  // A comment's rest counts as a line of its own when it begins otherwise.
  const Settings s = parseText(
      std::string(79, ' ') + "7\n#" + std::string(78, 'x') + "3\n", &lines);
  EXPECT_EQ(s.messagesPerSpool, 0);
  EXPECT_EQ(s.partSize, 7);
  EXPECT_EQ(s.minPartSize, 3);
  EXPECT_EQ(lines.settings.size(), 3u);
}

TEST(ParseSettings, AnyBytesDoNoHarm) {
  std::string text;
  // 37 is odd, so its multiples run through all 256 byte values before repeating. The text thus
  // holds NULs, line ends and '#' in mixed places.
  for (int i = 0; i < 4000; ++i) text.push_back(static_cast<char>(i * 37));
  ConfigurationLines lines;
  const Settings s = parseText(text, &lines);
  EXPECT_LE(s.sysopCall.size(), 9u);
  for (const std::string& line : lines.settings) EXPECT_LE(line.size(), 79u);
}

TEST(SettingsHoldingDot, NamesTheDirectorySettingsWithADot) {
  Settings s;
  s.spoolPath = "\\spool\\MAIL.IMP";
  s.fileDirectory = "\\FILES";
  s.storageDirectory = "\\store\\";
  // The dot in MAIL.IMP belongs to the file name and does not count.
  EXPECT_TRUE(settingsHoldingDot(s).empty());
  s.spoolPath = "\\spool.d\\MAIL";
  s.fileDirectory = "\\FILES.X\\PUB";
  s.storageDirectory = "\\st.ore\\";
  EXPECT_EQ(settingsHoldingDot(s), (std::vector<int>{4, 5, 7}));
  s = Settings();
  // A bare file name has no directory part to hold a dot, whereas the storage directory below is
  // faulty for its leading dot alone.
  s.spoolPath = "MAIL.IMP";
  s.storageDirectory = ".\\store\\";
  EXPECT_EQ(settingsHoldingDot(s), (std::vector<int>{7}));
}

class ReadConfigurationTest : public ::testing::Test {
 protected:
  // The text settings are emptied so that a test can tell what the file supplied. The numbers stay
  // as makeRun gives them.
  void SetUp() override {
    run_ = world_.makeRun();
    run_->spoolPath.clear();
    run_->fileDirectory.clear();
    run_->ownBbs.clear();
    run_->storageDirectory.clear();
    run_->sysopCall.clear();
  }

  testing::TestWorld world_;
  std::unique_ptr<RunContext> run_;
};

TEST_F(ReadConfigurationTest, ReadsTheFileInTheCurrentDirectory) {
  testing::writeFile(world_.at("kolvex.cfg"),
                     "2\n20000\n5000\n\\spool\\MAIL.IMP\n\\files\\\nhomebbs\n"
                     "\\store\\\n9\nsysop\n");
  // The file ends after its nine settings, so no user line can grant access, yet the settings are
  // applied all the same.
  EXPECT_EQ(readConfiguration(*run_), std::nullopt);
  EXPECT_EQ(run_->messagesPerSpool, 2);
  EXPECT_EQ(run_->partSize, 20000);
  EXPECT_EQ(run_->minPartSize, 5000);
  EXPECT_EQ(run_->spoolPath, "\\spool\\MAIL.IMP");
  EXPECT_EQ(run_->fileDirectory, "\\FILES");
  EXPECT_EQ(run_->ownBbs, "HOMEBBS");
  EXPECT_EQ(run_->storageDirectory, "\\store\\");
  EXPECT_EQ(run_->queueLimit, 9);
  EXPECT_EQ(run_->sysopCall, "SYSOP");
  EXPECT_EQ(run_->accessLevel, 0);
}

TEST_F(ReadConfigurationTest, MissingOrUnreadableFileKeepsTheStartValues) {
  // The missing file has to come first, since the directory made in the second round stays in the
  // same world. A directory under the file's name exists but cannot be opened for reading as a
  // file.
  for (const bool directory : {false, true}) {
    if (directory) testing::makeDirectory(world_.at("KOLVEX.CFG"));
    run_->partSize = 9424;
    EXPECT_EQ(readConfiguration(*run_), std::nullopt);
    EXPECT_EQ(run_->spoolPath, "");
    EXPECT_EQ(run_->partSize, 9424);
    EXPECT_EQ(run_->queueLimit, 255);
    EXPECT_EQ(run_->accessLevel, 0);
  }
}

}  // namespace
}  // namespace kolvex
