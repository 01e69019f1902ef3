/*
 * Runs the shifter against real directory trees and checks the files left behind, the exit codes
 * and the log lines. The fixture owns a temporary root: a test fills it with makeEntries and
 * writeFile, calls one function, and compares listTree's picture of the whole tree, as one string,
 * with the expected one. Tables whose cases change the tree call renewRoot before each case, so no
 * case sees what another left. The functions that work on text alone are tested without a
 * directory. Some cases need names that differ only in case side by side, so the temporary
 * directory must be on a case-sensitive file system.
 */
#include "shifter/shifter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quendel {
namespace {

namespace fs = std::filesystem;

// A fresh directory for one test, with no '.' in its path. The DOS root is
// the directory itself; the current directory is its folder "bbs".
class ShifterTest : public ::testing::Test {
 protected:
  void SetUp() override { makeRoot(); }
  void TearDown() override { removeRoot(); }

  // Returns nothing because the ASSERT macros need a void function. A failed ASSERT leaves only
  // this function, but when SetUp called it, GoogleTest then skips the test body.
  void makeRoot() {
    const char* tmp = getenv("TMPDIR");
    std::string base = "/tmp";
    // TMPDIR counts only when it is set, not empty and free of dots: "/home/u/.tmp" falls back to
    // "/tmp".
    if (tmp && *tmp &&
        std::string_view(tmp).find('.') == std::string_view::npos) {
      base = tmp;
    }
    std::string pattern = base + "/quendelXXXXXX";
    // mkdtemp writes the chosen name over the six X's, so it needs the string's own buffer, and
    // `pattern` is the directory's path only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    makeDirectory("bbs");
  }
  void removeRoot() {
    // With an error code remove_all does not throw, so a failed cleanup does not fail the test.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Each case of a table starts from an empty root.
  void renewRoot() {
    // Removal comes first: makeRoot overwrites root_, which is the only record of the old
    // directory.
    removeRoot();
    makeRoot();
  }

  // With these, "\IN\X" lands in root_/IN/X and the relative "IN\X" in root_/bbs/IN/X.
  HostDirectories host() const { return {root_, root_ + "/bbs"}; }
  std::string hostPath(const std::string& relative) const {
    return root_ + "/" + relative;
  }

  // A directory that exists already is no error, so writeFile can call this for every file it
  // writes.
  void makeDirectory(const std::string& relative) {
    std::error_code ec;
    fs::create_directories(hostPath(relative), ec);
    ASSERT_FALSE(ec) << relative;
  }
  void writeFile(const std::string& relative, const std::string& text) {
    // For a name without a directory, such as "a", the parent path is empty and this asks for the
    // root itself, which is there already.
    makeDirectory(fs::path(relative).parent_path().string());
    std::ofstream out(hostPath(relative), std::ios::binary);
    out << text;
    ASSERT_TRUE(out.good()) << relative;
  }
  // A path ending in '/' makes a directory, any other a file.
  void makeEntries(
      const std::vector<std::pair<std::string, std::string>>& entries) {
    for (const auto& [path, text] : entries) {
      if (path.ends_with('/')) {
        makeDirectory(path);
      } else {
        writeFile(path, text);
      }
    }
  }
  // A file that cannot be opened reads as empty text, just like an empty file, so callers that
  // care about the difference must test for existence too.
  std::string fileText(const std::string& relative) const {
    std::ifstream in(hostPath(relative), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Every entry under the root but the folder "bbs" and the configuration,
  // sorted: "dir/" for a directory, "path=text" for a file.
  std::string listTree() const {
    // The paths are gathered and sorted before any text is read, because a directory iterator
    // gives entries in no fixed order.
    std::vector<std::string> paths;
    std::error_code ec;
    // The loop steps with increment(ec) instead of ++, so an error ends the listing early and does
    // not throw.
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::string relative = fs::relative(it->path(), root_).string();
      // The lower-case copy serves only the comparison below, which so leaves out "quendel.cfg" as
      // well as "QUENDEL.CFG"; the listing keeps the name as it is on disk. Other entries below
      // "bbs" are listed.
      std::string lower = relative;
      std::transform(
          lower.begin(), lower.end(), lower.begin(),
          [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (relative != "bbs" && lower != "bbs/quendel.cfg")
        paths.push_back(relative);
    }
    // This is byte order, so capitals come before small letters: "in/MAIL.LCK" stands before
    // "in/mail.imp". Expected listings must be written in that order.
    std::sort(paths.begin(), paths.end());
    std::string listing;
    for (const std::string& path : paths) {
      if (!listing.empty()) listing += ' ';
      listing += fs::is_directory(hostPath(path)) ? path + "/"
                                                  : path + "=" + fileText(path);
    }
    return listing;
  }

  std::string root_;
};

// The limit counts characters after CR LF has become LF. 78 characters and CR LF make one line of
// 79; 79 characters and CR LF fill the line, and the LF comes alone as the next one.
TEST(ReadPlainLine, ReadsAsTextModeWithEightyByteBuffer) {
  const std::string x78(78, 'x'), x79(79, 'x');
  const struct {
    std::string input;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"abc\n", {"abc\n"}},
      {"a\nb", {"a\n", "b"}},
      {"a\r\nb\r\n", {"a\n", "b\n"}},
      {"a\rb\n", {"a\rb\n"}},
      {"\r", {"\r"}},
      {"\r\r\n", {"\r\n"}},
      {"\n\n", {"\n", "\n"}},
      {x79 + "\n", {x79, "\n"}},
      {x79 + "yz\n", {x79, "yz\n"}},
      {x78 + "\n", {x78 + "\n"}},
      {x78 + "\r\n", {x78 + "\n"}},
      {x79 + "\r\n", {x79, "\n"}},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.input);
    std::vector<std::string> lines;
    std::string line;
    while (readPlainLine(in, &line)) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << c.input;
    // `line` still held the last line read before the final call, so this shows that the call
    // returning false cleared it.
    EXPECT_TRUE(line.empty()) << c.input;
  }
}

// CR counts as white space here, also in the middle of a line: "MAIL\rIMP" gives "MAIL". The case
// with a NUL passes its length, 5, because a string built from the bare literal would end at the
// NUL.
TEST(FirstWord, SkipsWhiteSpaceAndStopsAtIt) {
  const struct {
    std::string line, word;
  } cases[] = {
      {"\\IN\\MAIL.IMP\n", "\\IN\\MAIL.IMP"},
      {"  \\IN\\MAIL.IMP  other words\n", "\\IN\\MAIL.IMP"},
      {"\t\v\f D:/IN/MAIL\r\n", "D:/IN/MAIL"},
      {"MAIL\rIMP", "MAIL"},
      {std::string("MA\0IL", 5), "MA"},
      {"   \n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(firstWord(c.line), c.word) << c.line;
}

// Three digits are a minimum, not a width: 12 gives "012", while 1000 and INT32_MAX are written in
// full. The cut is at the first dot, so "/in/mail.tar.gz" loses both of its endings.
TEST(OverflowName, CutsAtFirstDotAndPadsToThreeDigits) {
  const struct {
    const char* spoolPath;
    int32_t n;
    const char* name;
  } cases[] = {
      {"D:\\IN\\MAIL.IMP", 1, "D:\\IN\\MAIL.001"},
      {"D:\\IN\\MAIL.IMP", 2, "D:\\IN\\MAIL.002"},
      {"D:\\IN\\MAIL.IMP", 999, "D:\\IN\\MAIL.999"},
      {"D:\\IN\\MAIL.IMP", 1000, "D:\\IN\\MAIL.1000"},
      {"D:\\IN\\MAILBOX", 1, "D:\\IN\\MAILBOX.001"},
      {"/in/mail.tar.gz", 12, "/in/mail.012"},
      {"MAIL.IMP", INT32_MAX, "MAIL.2147483647"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(overflowName(c.spoolPath, c.n), c.name)
        << c.spoolPath << " " << c.n;
  }
}

// The dot of "MAIL.IMP" itself does not count, but "." and ".." as directories do, so relative
// paths such as "..\MAIL.IMP" are among those that hold a dot.
TEST(DirectoryHoldsDot, LooksOnlyBeforeTheLastSeparator) {
  const struct {
    const char* spoolPath;
    bool holdsDot;
  } cases[] = {
      {"D:\\IN\\MAIL.IMP", false}, {"MAIL.IMP", false},
      {"/in/mailbox", false},      {"\\IN.D\\MAIL.IMP", true},
      {"C:\\IN/X.D/MAIL", true},   {"..\\MAIL.IMP", true},
      {"./MAIL.IMP", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(directoryHoldsDot(c.spoolPath), c.holdsDot) << c.spoolPath;
  }
}

// Each component is settled before the next is looked at, with no going back. For "\ALPHA\G" there
// is no exact "ALPHA", so "Alpha" is taken, being first in sorted order; it holds no "g", and the
// result is the missing "Alpha/G" although "alpha/g" exists. "C:REL" starts at the root, so it
// does not find "bbs/rel".
TEST_F(ShifterTest, ResolvePathMatchesCaseOnlyWhereNoExactName) {
  makeEntries({{"Alpha/f", "1"}, {"alpha/g", "2"}, {"bbs/rel", "3"}});
  const struct {
    const char* dosPath;
    const char* hostPath;  // below the root
    bool exists;
  } cases[] = {
      {"\\alpha\\g", "alpha/g", true},
      {"\\ALPHA\\F", "Alpha/f", true},
      {"\\ALPHA\\G", "Alpha/G", false},
      {"C:\\alpha/G", "alpha/g", true},
      {"\\\\ALPHA//F", "Alpha/f", true},
      {"REL", "bbs/rel", true},
      {"C:REL", "REL", false},
      {"\\MISSING\\SUB\\NEW.TXT", "MISSING/SUB/NEW.TXT", false},
      {"\\Alpha\\f\\x", "Alpha/f/x", false},
  };
  for (const auto& c : cases) {
    ResolvedPath resolved = resolvePath(host(), c.dosPath);
    EXPECT_EQ(resolved.hostPath, hostPath(c.hostPath)) << c.dosPath;
    EXPECT_EQ(resolved.exists, c.exists) << c.dosPath;
  }
}

// Both ways of renaming must pass the same cases. The listing "b=1" also shows that the old name
// is gone, which matters for linkThenUnlink, where the file has both names for a moment.
TEST_F(ShifterTest, RenamesNeverReplace) {
  const struct {
    const char* name;
    bool (*rename)(const std::string&, const std::string&);
  } renamers[] = {{"renameNoReplace", renameNoReplace},
                  {"linkThenUnlink", linkThenUnlink}};
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> before;
    bool moved;
    const char* after;
  } cases[] = {
      {"target absent", {{"a", "1"}}, true, "b=1"},
      {"target is a file", {{"a", "1"}, {"b", "2"}}, false, "a=1 b=2"},
      {"target is a directory", {{"a", "1"}, {"b/", ""}}, false, "a=1 b/"},
      {"source missing", {{"b", "2"}}, false, "b=2"},
  };
  for (const auto& r : renamers) {
    for (const auto& c : cases) {
      renewRoot();
      makeEntries(c.before);
      EXPECT_EQ(r.rename(hostPath("a"), hostPath("b")), c.moved)
          << r.name << ": " << c.name;
      EXPECT_EQ(listTree(), c.after) << r.name << ": " << c.name;
    }
  }
}

// One row of the table for runShifter. The last two fields have defaults, so a row that sets
// configName must also write out exitCode before it.
struct RunCase {
  const char* name;
  // An empty string is not the same as none: it makes a configuration file of no bytes.
  std::optional<std::string> config;  // none: no configuration file
  std::vector<std::pair<std::string, std::string>> before;
  const char* after;
  int exitCode = kExitDone;
  const char* configName = kConfigName;
};

// One '#' and 78 x's fill a line of 79 characters exactly, so whatever follows is read as a new
// line: a spool path put right behind it counts, and a mere LF there is an empty line that ends
// the search. It must stay above kRunCases, whose initialization uses it.
const std::string kComment79 = "#" + std::string(78, 'x');

// "MAIL.LCK=" in a listing is the empty lock file, which stays after the run; rows that end with
// kExitNoSpoolPath have none, since those runs stop before the lock. In the row cut at 79
// characters, 67 blanks and the 12 characters of "\IN\MAIL.IMP" fill the line, so "XYZ" falls into
// the next. In the last row "IN.001" lies at the root because "\IN.D\MAIL.IMP" cut at its first
// dot would give "\IN.001"; it must stay where it is.
const RunCase kRunCases[] = {
    {"spool file present: nothing moves",
     "\\IN\\MAIL.IMP\n",
     {{"in/MAIL.IMP", "s"}, {"in/MAIL.001", "a"}, {"in/MAIL.002", "b"}},
     "in/ in/MAIL.001=a in/MAIL.002=b in/MAIL.IMP=s in/MAIL.LCK="},
    {"every overflow file moves down",
     "\\IN\\MAIL.IMP\n",
     {{"in/MAIL.001", "a"}, {"in/MAIL.002", "b"}, {"in/MAIL.003", "c"}},
     "in/ in/MAIL.001=b in/MAIL.002=c in/MAIL.IMP=a in/MAIL.LCK="},
    {"no overflow file", "\\IN\\MAIL.IMP\n", {{"in/", ""}}, "in/ in/MAIL.LCK="},
    {"a gap stops the walk",
     "\\IN\\MAIL.IMP\n",
     {{"in/MAIL.001", "a"}, {"in/MAIL.003", "c"}},
     "in/ in/MAIL.003=c in/MAIL.IMP=a in/MAIL.LCK="},
    {"comments before the spool line",
     "# queue shifter\n#\n\\IN\\MAIL.IMP\n",
     {{"in/MAIL.001", "a"}},
     "in/ in/MAIL.IMP=a in/MAIL.LCK="},
    {"spool path without a dot",
     "\\IN\\MAILBOX\n",
     {{"in/MAILBOX.001", "a"}, {"in/MAILBOX.002", "b"}},
     "in/ in/MAILBOX=a in/MAILBOX.001=b in/MAILBOX.LCK="},
    {"names on disk in another case",
     "\\IN\\MAIL.IMP\n",
     {{"In/mail.001", "a"}, {"In/mail.002", "b"}},
     "In/ In/MAIL.001=b In/MAIL.IMP=a In/MAIL.LCK="},
    {"spool file present in another case",
     "\\IN\\MAIL.IMP\n",
     {{"in/mail.imp", "s"}, {"in/MAIL.001", "a"}},
     "in/ in/MAIL.001=a in/MAIL.LCK= in/mail.imp=s"},
    {"a name in another case blocks the move onto it",
     "\\IN\\MAIL.IMP\n",
     {{"in/MAIL.001", "a"}, {"in/mail.001", "b"}, {"in/MAIL.002", "c"}},
     "in/ in/MAIL.002=c in/MAIL.IMP=a in/MAIL.LCK= in/mail.001=b"},
    {"directory at the spool path",
     "\\IN\\MAIL.IMP\n",
     {{"in/MAIL.IMP/", ""}, {"in/MAIL.001", "a"}},
     "in/ in/MAIL.001=a in/MAIL.IMP/ in/MAIL.LCK="},
    {"drive and backslashes",
     "C:\\IN\\MAIL.IMP\n",
     {{"in/MAIL.001", "a"}, {"in/MAIL.002", "b"}},
     "in/ in/MAIL.001=b in/MAIL.IMP=a in/MAIL.LCK="},
    {"drive and slashes",
     "D:/in/MAIL.IMP\n",
     {{"in/MAIL.001", "a"}},
     "in/ in/MAIL.IMP=a in/MAIL.LCK="},
    {"relative to the current directory",
     "SPOOL\\MAIL.IMP\n",
     {{"bbs/spool/MAIL.001", "a"}, {"spool/MAIL.001", "x"}},
     "bbs/spool/ bbs/spool/MAIL.IMP=a bbs/spool/MAIL.LCK= spool/ spool/MAIL.001=x"},
    {"CR LF line ends",
     "# comment\r\n\\IN\\MAIL.IMP\r\n",
     {{"in/MAIL.001", "a"}},
     "in/ in/MAIL.IMP=a in/MAIL.LCK="},
    {"CR LF ends a 79-character line",
     kComment79.substr(0, 78) + "\r\n\\IN\\MAIL.IMP\n",
     {{"in/MAIL.001", "a"}},
     "in/ in/MAIL.IMP=a in/MAIL.LCK="},
    {"the rest of a long comment is the spool line",
     kComment79 + "\\IN\\MAIL.IMP\n",
     {{"in/MAIL.001", "a"}},
     "in/ in/MAIL.IMP=a in/MAIL.LCK="},
    {"a spool line is cut at 79 characters",
     std::string(67, ' ') + "\\IN\\MAIL.IMPXYZ\n",
     {{"in/MAIL.001", "a"}},
     "in/ in/MAIL.IMP=a in/MAIL.LCK="},
    {"a comment of 79 characters leaves its line end as an empty line",
     kComment79 + "\n\\IN\\MAIL.IMP\n",
     {{"in/MAIL.001", "a"}},
     "in/ in/MAIL.001=a",
     kExitNoSpoolPath},
    {"first word only, later lines unread",
     "  \\IN\\MAIL.IMP  old spool\n\\IN\\OTHER.IMP\n",
     {{"in/MAIL.001", "a"}, {"in/OTHER.001", "o"}},
     "in/ in/MAIL.IMP=a in/MAIL.LCK= in/OTHER.001=o"},
    {"configuration name in lower case",
     "\\IN\\MAIL.IMP\n",
     {{"in/MAIL.001", "a"}},
     "in/ in/MAIL.IMP=a in/MAIL.LCK=",
     kExitDone,
     "quendel.cfg"},
    {"no configuration",
     std::nullopt,
     {{"in/MAIL.001", "a"}},
     "in/ in/MAIL.001=a",
     kExitNoSpoolPath},
    {"comments only",
     "# a\n# b\n",
     {{"in/MAIL.001", "a"}},
     "in/ in/MAIL.001=a",
     kExitNoSpoolPath},
    {"empty configuration",
     "",
     {{"in/MAIL.001", "a"}},
     "in/ in/MAIL.001=a",
     kExitNoSpoolPath},
    {"blank spool line",
     "# a\n   \n\\IN\\MAIL.IMP\n",
     {{"in/MAIL.001", "a"}},
     "in/ in/MAIL.001=a",
     kExitNoSpoolPath},
    {"a dot in the spool directory",
     "\\IN.D\\MAIL.IMP\n",
     {{"in.d/", ""}, {"IN.001", "x"}},
     "IN.001=x in.d/",
     kExitNoSpoolPath},
};

TEST_F(ShifterTest, RunShifter) {
  for (const RunCase& c : kRunCases) {
    renewRoot();
    makeEntries(c.before);
    // A row without a configuration still has the folder "bbs", made by makeRoot, so the run finds
    // its current directory but no QUENDEL.CFG in it.
    if (c.config) writeFile(std::string("bbs/") + c.configName, *c.config);
    EXPECT_EQ(runShifter(root_, root_ + "/bbs"), c.exitCode) << c.name;
    EXPECT_EQ(listTree(), c.after) << c.name;
  }
}

// The BBS may write a new spool file after the existence test: the walk then
// finds its first target taken, and every later one still taken in turn.
TEST_F(ShifterTest, SpoolFileWrittenDuringTheWalkIsNeverOverwritten) {
  makeEntries(
      {{"in/MAIL.IMP", "new"}, {"in/MAIL.001", "a"}, {"in/MAIL.002", "b"}});
  // Calling the walk directly passes by runShifter's own test for the spool file. File 1 cannot
  // move onto MAIL.IMP, so file 2 finds MAIL.001 still taken, and the missing number 3 ends the
  // walk. No lock is taken either, so the listing has no MAIL.LCK.
  EXPECT_EQ(shiftOverflowFiles(host(), "\\IN\\MAIL.IMP"), 0);
  EXPECT_EQ(listTree(), "in/ in/MAIL.001=a in/MAIL.002=b in/MAIL.IMP=new");
}

TEST_F(ShifterTest, WalkGoesPastNineHundredNinetyNine) {
  for (int n = 1; n <= 1000; ++n) {
    // Each file holds its own number, so after the shift the file numbered n must hold n + 1.
    writeFile("in/" + overflowName("MAIL.IMP", n), std::to_string(n));
  }
  writeFile("bbs/QUENDEL.CFG", "\\IN\\MAIL.IMP\n");
  EXPECT_EQ(runShifter(root_, root_ + "/bbs"), kExitDone);
  EXPECT_EQ(fileText("in/MAIL.IMP"), "1");
  EXPECT_EQ(fileText("in/MAIL.500"), "501");
  // This is the step where the name changes length: MAIL.1000 moves to MAIL.999.
  EXPECT_EQ(fileText("in/MAIL.999"), "1000");
  EXPECT_FALSE(fs::exists(hostPath("in/MAIL.1000")));
}

// Without the lock nothing moves, and the run says why.
TEST_F(ShifterTest, NothingMovesWithoutTheLock) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> before;
    bool holdLock;
    const char* reason;  // after the lock file's host path
  } cases[] = {
      {"held by another program",
       {{"in/MAIL.001", "a"}, {"in/MAIL.LCK", ""}},
       true,
       ": held by another program for 200 ms"},
      {"a directory in its place",
       {{"in/MAIL.001", "a"}, {"in/mail.lck/", ""}},
       false,
       ": not a regular file"},
  };
  for (const auto& c : cases) {
    renewRoot();
    makeEntries(c.before);
    writeFile("bbs/QUENDEL.CFG", "\\IN\\MAIL.IMP\n");
    // Resolved only after the entries are made, so that it takes their spelling: in the second
    // case it ends in "mail.lck", and the expected log line names it so.
    const std::string lockPath = resolvePath(host(), "\\IN\\MAIL.LCK").hostPath;
    // Declared outside the `if`, so that the lock is still held while runShifter tries to take it.
    // It plays the other program from within the same process.
    QueueLock other;
    std::string reason;
    if (c.holdLock) {
      ASSERT_EQ(other.take(lockPath, std::chrono::milliseconds(0), &reason),
                LockStatus::kLocked)
          << reason;
    }
    // Taken after the other lock, so that only changes made by the run itself can show up below.
    const std::string before = listTree();
    CapturingQueueLog log;
    // The wait of 200 ms appears again in the expected reason of the first case; change both
    // together.
    EXPECT_EQ(runShifter(root_, root_ + "/bbs", std::chrono::milliseconds(200),
                         &log),
              kExitNotLocked)
        << c.name;
    EXPECT_EQ(listTree(), before) << c.name;
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{refusedLine(
                  "cannot lock the spool queue: " + lockPath + c.reason +
                  "; nothing moved")})
        << c.name;
  }
}

// Every refusal says why, naming the path and the system's reason; nothing
// moves.
TEST_F(ShifterTest, EveryRefusalIsLoggedWithItsReason) {
  // In the row where QUENDEL.CFG is a directory, `config` must stay empty, because writeFile could
  // not open a file at that name.
  const struct {
    const char* name;
    std::optional<std::string> config;
    std::vector<std::pair<std::string, std::string>> before;
    std::string why;  // "<root>" for the test's directory
  } cases[] = {
      {"no QUENDEL.CFG", std::nullopt, {{"in/MAIL.001", "a"}},
       "cannot read <root>/bbs/QUENDEL.CFG: No such file or directory"},
      {"QUENDEL.CFG is a directory", std::nullopt,
       {{"bbs/QUENDEL.CFG/", ""}},
       "cannot read <root>/bbs/QUENDEL.CFG: not a regular file"},
      {"comments only", "# a\n", {{"in/MAIL.001", "a"}},
       "QUENDEL.CFG names no spool file: it holds only comments, or the first "
       "other line is empty"},
      {"junk", std::string("\x7f\x01ELF\xff\xfe\n", 7), {{"in/MAIL.001", "a"}},
       "the spool file of QUENDEL.CFG holds a control character or a byte "
       "above 126"},
      {"a dot in the directory", "\\IN.D\\MAIL.IMP\n", {{"in.d/", ""}},
       "the spool file's directory holds a '.': \\IN.D\\MAIL.IMP"},
      {"a missing directory", "\\OUT\\MAIL.IMP\n", {{"in/MAIL.001", "a"}},
       "the spool file's directory <root>/OUT: No such file or directory"},
      {"a file where the directory should be", "\\IN\\MAIL.IMP\n",
       {{"in", "a file"}},
       "the spool file's directory <root>/in is not a directory"},
  };
  for (const auto& c : cases) {
    renewRoot();
    makeEntries(c.before);
    if (c.config) writeFile("bbs/QUENDEL.CFG", *c.config);
    const std::string before = listTree();
    CapturingQueueLog log;
    EXPECT_EQ(runShifter(root_, root_ + "/bbs", std::chrono::milliseconds(0),
                         &log),
              kExitNoSpoolPath)
        << c.name;
    // The listing would show a new MAIL.LCK as well, so this also proves that the refusal came
    // before any lock file was made.
    EXPECT_EQ(listTree(), before) << c.name;
    std::string why = c.why;
    // The root's name is known only at run time, so it is filled in here; 6 is the length of
    // "<root>". Rows that name no host path stay as written.
    const size_t at = why.find("<root>");
    if (at != std::string::npos) why.replace(at, 6, root_);
    EXPECT_EQ(log.lines(), std::vector<std::string>{refusedLine(why)})
        << c.name;
    EXPECT_EQ(log.priorities(), std::vector<Priority>{Priority::kError})
        << c.name;
  }
}

// Each move is a line, and so is each move that a taken name refuses; the
// files after it then stay too, each saying so.
TEST_F(ShifterTest, EveryMoveIsLogged) {
  // MAIL.001 and mail.001 exist together. The exact name wins as the first source, and once it has
  // moved, mail.001 is what answers to the name MAIL.001 and blocks file 2; file 2 then blocks
  // file 3.
  makeEntries({{"in/MAIL.001", "a"}, {"in/MAIL.002", "b"}, {"in/MAIL.003", "c"},
               {"in/mail.001", "stray"}});
  writeFile("bbs/QUENDEL.CFG", "\\IN\\MAIL.IMP\n");
  CapturingQueueLog log;
  // Refused moves do not change the exit code: the run got the lock and made its walk, so it
  // counts as done.
  EXPECT_EQ(runShifter(root_, root_ + "/bbs", std::chrono::milliseconds(0),
                       &log),
            kExitDone);
  const std::string in = root_ + "/in/";
  // The reason names the entry that is in the way as it is spelled on disk, followed by the
  // system's text for EEXIST.
  const auto taken = [&in](const char* name) {
    return in + name + ": File exists";
  };
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                movedLine(in + "MAIL.001", in + "MAIL.IMP"),
                notMovedLine(in + "MAIL.002", in + "mail.001",
                             taken("mail.001")),
                notMovedLine(in + "MAIL.003", in + "MAIL.002",
                             taken("MAIL.002"))}));
  // The priorities stand in the same order as the lines: one for the move, then one for each
  // refused move.
  EXPECT_EQ(log.priorities(),
            (std::vector<Priority>{Priority::kInfo, Priority::kWarning,
                                   Priority::kWarning}));
}

// EXPECT_EQ compares pointers here, not text, so informationFor must return the header's own
// arrays; a copy with equal text would fail.
TEST(InformationFor, HelpAndVersionAloneOtherArgumentsIgnored) {
  const char* help[] = {"quendel", "--help", nullptr};
  const char* version[] = {"quendel", "--version", nullptr};
  const char* other[] = {"quendel", "-h", nullptr};
  const char* both[] = {"quendel", "--help", "--version", nullptr};
  EXPECT_EQ(informationFor(2, help), kHelpText);
  EXPECT_EQ(informationFor(2, version), kVersionText);
  EXPECT_EQ(informationFor(2, other), nullptr);
  EXPECT_EQ(informationFor(3, both), nullptr);
  // argv still holds "--help", but argc says there is no argument, and argc decides.
  EXPECT_EQ(informationFor(1, help), nullptr);
}

}  // namespace
}  // namespace quendel
