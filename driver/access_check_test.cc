/*
 * Pins down how a user proves the right to a file, from the small parsing steps up to the whole
 * check. The first three tables cover splitting a user line, building the challenge from the
 * requested name and finding the answer in the message. The later tests run checkAccess over a
 * message and a list of user lines, with the caller and the requested name set by hand. They
 * compare the returned directory and what the check leaves in the run: the level and, in the
 * table, the new password text and the input position.
 */
#include "driver/access_check.h"

#include <gtest/gtest.h>

#include "driver/header_fields.h"
#include "server/run_context.h"
#include "testing/string_file.h"
#include "testing/test_run.h"

namespace kolvex {
namespace {

using testing::fileReading;

// The call and the key letters keep their case, while the directory is made upper case. Just one
// separator is dropped from its end, so two trailing backslashes leave one and a lone backslash
// leaves nothing. A missing word gives an empty string, and a fourth word is ignored.
TEST(ParseUserLine, ThreeWordsAndTheDirectoryWithoutItsLastSeparator) {
  const struct {
    std::string line;
    UserLine expected;
  } cases[] = {
      {"USER1 aBc D:\\USERS\\U1\\\n", {"USER1", "aBc", "D:\\USERS\\U1"}},
      {"user1\tkeys d:/u1/ more\n", {"user1", "keys", "D:/U1"}},
      {"USER1 keys dir\\\\\n", {"USER1", "keys", "DIR\\"}},
      {"USER1 keys\n", {"USER1", "keys", ""}},
      {"USER1\n", {"USER1", "", ""}},
      {"\n", {"", "", ""}},
      {"USER1 keys \\\n", {"USER1", "keys", ""}},
  };
  for (const auto& c : cases) {
    const UserLine user = parseUserLine(c.line);
    EXPECT_EQ(user.callSign, c.expected.callSign) << c.line;
    EXPECT_EQ(user.keyLetters, c.expected.keyLetters) << c.line;
    EXPECT_EQ(user.userDirectory, c.expected.userDirectory) << c.line;
  }
}

// A capital picks the key letter at its alphabet position, counted from 0 and taken modulo the
// number of key letters. For NEW.ZIP with seven letters, N is 13 and gives 6, W is 22 and gives 1.
// Text up to the last separator of either kind is dropped, small letters and digits are passed
// over, and the challenge stops at five letters.
TEST(ChallengeFor, KeyLettersOfTheNamesCapitals) {
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
  const struct {
    std::string name;
    std::string keys;
    std::string expected;
  } cases[] = {
      {"\\NAME.ZIP", alphabet, "namez"},
      {"\\NAME.P01", alphabet, "namep"},
      {"\\X.P01", alphabet, "xp"},
      {"\\SUB\\NEW.ZIP", "ABCDEFG", "GEBEB"},  // positions 6 4 1 4 1
      {"\\SUB/DIR\\A.B", "xyz", "xy"},
      {"\\DIR\\SUB/A.B", "xyz", "xy"},
      {"\\123.456", alphabet, ""},
      {"\\NAME.ZIP", "", ""},
      {"\\LONGNAME.ZIP", "Q", "QQQQQ"},
      {"C:NAME", alphabet, "cname"},
      {"\\name.zip", alphabet, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(challengeFor(c.name, c.keys), c.expected) << c.name;
  }
}

// The keyword is matched regardless of letter case and also inside a longer word, so newpass: on
// its own supplies the answer. Blanks and tabs after pass: are skipped, but the text after
// newpass: keeps its leading blanks. The search ends at the start line of an encoded part, which
// hides a password line below it.
TEST(FindPasswordLine, AnswerAndNewPassword) {
  const struct {
    std::string body;
    std::optional<PasswordLine> expected;
  } cases[] = {
      {"pass: namez\n", PasswordLine{"namez\n", ""}},
      {"text\nPASS:\t namez\n", PasswordLine{"namez\n", ""}},
      {"Pass:namez newpass:  Secret \n", PasswordLine{"namez ", "  Secret \n"}},
      {"newpass: xyz\n", PasswordLine{"xyz\n", ""}},
      {"mypass:abc", PasswordLine{"abc", ""}},
      {"text\n", std::nullopt},
      {"", std::nullopt},
      {" go_7+. 001 of 001\npass: namez\n", std::nullopt},
  };
  for (const auto& c : cases) {
    auto in = fileReading(c.body);
    const std::optional<PasswordLine> found = findPasswordLine(*in);
    // A mismatch has to stop the test here, because c.expected is dereferenced below.
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.body;
    if (!found) continue;
    EXPECT_EQ(found->passAnswer, c.expected->passAnswer) << c.body;
    EXPECT_EQ(found->passText, c.expected->passText) << c.body;
  }
}

// USER1 asks for \NAME.ZIP; the key letters below give these challenges.
constexpr char kKeys[] = "abcdefghijklmnopqrstuvwxyz";  // "namez"
constexpr char kOtherKeys[] = "ZYXWVUTSRQPONMLKJIHGFEDCBA";  // "MZNVA"

TEST(CheckAccess, Cases) {
  const std::string keys = kKeys;
  const std::string other = kOtherKeys;
  const struct {
    std::string what;
    std::vector<std::string> users;
    std::string body;
    // No value means access is refused; an empty string means access without a directory from the
    // user line.
    std::optional<std::string> directory;
    // 0 when refused, 1 without a directory and 2 with one, except in the last case, where an
    // earlier line without a directory keeps it at 1.
    int16_t level;
    std::string passText;
  } cases[] = {
      {"keys only", {"USER1 " + keys + "\n"}, "pass: namez\n", "", 1, ""},
      {"with a directory", {"USER1 " + keys + " D:\\USERS\\U1\\\n"},
       "text\npass:namez\n", "D:\\USERS\\U1", 2, ""},
      {"call in lower case", {"user1 " + keys + "\n"}, "pass: namez\n", "", 1,
       ""},
      {"not listed", {"USER2 " + keys + "\n"}, "pass: namez\n", std::nullopt,
       0, ""},
      {"no password line", {"USER1 " + keys + " D:\\U1\n"}, "text\n",
       std::nullopt, 0, ""},
      {"wrong answer", {"USER1 " + keys + "\n"},
       "pass: NAMEZ newpass: next\n", std::nullopt, 0, " next\n"},
      {"answer too short", {"USER1 " + keys + "\n"}, "pass: name\n",
       std::nullopt, 0, ""},
      {"longer answer fits", {"USER1 " + keys + "\n"}, "pass: namezzz\n", "",
       1, ""},
      {"answer then new password", {"USER1 " + keys + "\n"},
       "pass: namez newpass: Next One\n", "", 1, " Next One\n"},
      {"empty key letters", {"USER1\n", "USER1 " + keys + "\n"},
       "pass: namez\n", std::nullopt, 0, ""},
      {"after the 7PLUS start", {"USER1 " + keys + "\n"},
       " go_7+. 001\npass: namez\n", std::nullopt, 0, ""},
      {"second line fits, no directory",
       {"USER1 " + keys + " D:\\U1\n", "USER1 " + other + "\n"},
       "pass: MZNVA\n", "", 1, ""},
      {"second line fits, directory",
       {"USER1 " + keys + " D:\\U1\n", "USER2 " + other + " D:\\U2\n",
        "USER1 " + other + " D:\\U3\n"},
       "pass: MZNVA\n", "D:\\U3", 2, ""},
      {"a level of 1 stays for later lines",
       {"USER1 " + other + "\n", "USER1 " + keys + " D:\\U1\n"},
       "pass: namez\n", "D:\\U1", 1, ""},
  };
  testing::TestWorld world;
  for (const auto& c : cases) {
    auto run = world.makeRun();
    world.setRequest(*run, "SP KOLVEX < USER1\nNAME.ZIP\n" + c.body);
    std::string line;
    // Moves past the header and title lines, so that the check begins at the body.
    readTextLine(*run->input, &line);
    readTextLine(*run->input, &line);
    run->senderCall = "USER1";
    run->requestedName = "\\NAME.ZIP";
    const std::optional<std::string> directory = checkAccess(*run, c.users);
    EXPECT_EQ(directory, c.directory) << c.what;
    EXPECT_EQ(run->accessLevel, c.level) << c.what;
    EXPECT_EQ(run->passText, c.passText) << c.what;
    // 27 is 18 characters of header line plus 9 of title line, line ends included. The check has
    // to put the input back there, whatever its result, so that the body can be read again.
    EXPECT_EQ(run->input->tell(), 27) << c.what;
  }
}

// An empty challenge must not count as a prefix that fits whatever was answered.
TEST(CheckAccess, ANameWithoutCapitalsFitsNoPassword) {
  testing::TestWorld world;
  auto run = world.makeRun();
  world.setRequest(*run, "pass: \n");
  run->senderCall = "USER1";
  run->requestedName = "\\123.456";
  EXPECT_EQ(checkAccess(*run, {std::string("USER1 ") + kKeys + "\n"}),
            std::nullopt);
  EXPECT_EQ(run->accessLevel, 0);
}

}  // namespace
}  // namespace kolvex
