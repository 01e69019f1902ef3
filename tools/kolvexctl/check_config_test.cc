/*
 * Writes a kolvex.cfg and a QUENDEL.CFG into a temporary directory, runs the two checks on them
 * and compares the report, word for word or by search, with what is expected. The texts hold
 * "{root}" for the directory: CheckWorld::write puts the real path in, and withoutRoot turns it
 * back in the report, so that expectations do not depend on where the directory lies. The files
 * must be written before check() runs, since it reads them from disk. Many cases start from the
 * sound pair below and change one thing, so a problem in the report comes from that change.
 */
#include "tools/kolvexctl/check_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "platform/real_file_system.h"
#include "testing/test_util.h"

namespace kolvex::ctl {
namespace {

using testing::makeDirectory;
using testing::TempDir;
using testing::writeFile;

// A sound setup; "{root}" stands for the server's directory.
constexpr char kSound[] =
    "0\n9424\n4092\n{root}/spool/MAIL.IMP\n{root}/files/\nMYBBS\n"
    "{root}/store/\n255\nSYSOP\n";
constexpr char kSoundQuendel[] = "# the spool file\n{root}/spool/MAIL.IMP\n";

// Replaces from left to right and takes up the search behind the text just put in, so a `to` that
// contains `from` is not replaced again. `from` must not be empty: an empty string is found at
// every position, and the loop would not end. With "{root}" and "/t", "{root}/a {root}/b" becomes
// "/t/a /t/b".
std::string replaced(std::string text, const std::string& from,
                     const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A server's directory with files/, store/ and spool/, checked for the
// user who runs the test unless a case names another.
class CheckWorld {
 public:
  // Makes the three directories that kSound names, so that a sound file finds them all. Cases that
  // want a directory missing name another one, such as {root}/pub.
  CheckWorld() {
    for (const char* sub : {"files", "store", "spool"}) {
      makeDirectory(dir_.at(sub));
    }
  }
  // Only builds the path; nothing is created or looked up.
  std::string at(const std::string& relative) const {
    return dir_.at(relative);
  }
  // `name` is relative to the server's directory. The real path goes into the file, so the length
  // of a line with "{root}" in it depends on the length of that path.
  void write(const std::string& name, const std::string& text) {
    writeFile(dir_.at(name), replaced(text, "{root}", dir_.path()));
  }
  // Runs both checks; returns the report with the directory as {root}.
  CheckReport check(const UserIdentity& user = findUserById(::geteuid())) {
    RealFileSystem fileSystem("/", dir_.path());
    const CheckSetup setup{fileSystem, dir_.path(), user};
    CheckReport report;
    // kolvex.cfg has to be checked first: the settings it returns give the second check the spool
    // file to compare with, and the expected texts list the kolvex.cfg lines before those of
    // QUENDEL.CFG. Without a readable kolvex.cfg the settings are empty, and the case "no
    // kolvex.cfg" expects no complaint about differing spool files.
    const std::optional<Settings> settings = checkKolvexConfig(setup, report);
    checkQuendelConfig(setup, settings, report);
    return report;
  }
  // Gives the problems alone, in report order and with "{root}" put back; setting lines, notes and
  // warnings are left out. A case about those must search the text of check() instead.
  std::vector<std::string> problems(
      const UserIdentity& user = findUserById(::geteuid())) {
    std::vector<std::string> problems;
    const CheckReport report = check(user);
    for (const std::string& problem : report.problems()) {
      problems.push_back(withoutRoot(problem));
    }
    return problems;
  }
  // The upper-case form of the path gets its own mark, so that a message which shows a path in
  // upper case does not pass for one that shows it as written. With the directory /tmp/ab,
  // "/tmp/ab/pub" becomes "{root}/pub", but "/TMP/AB/PUB" becomes "{ROOT}/PUB" and fails the
  // comparison.
  std::string withoutRoot(const std::string& text) const {
    return replaced(replaced(text, dir_.path(), "{root}"),
                    upperCase(dir_.path()), "{ROOT}");
  }
  const std::string& path() const { return dir_.path(); }

 private:
  // Files written stay here between calls, so one world can be checked more than once, as the test
  // of the huge comment line does.
  TempDir dir_;
};

// Makes one text of the list, each line closed by a line break, so that a failed EXPECT_EQ shows
// which lines differ. An empty list gives an empty text.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(CheckConfig, ASoundSetupHasNoProblems) {
  CheckWorld world;
  world.write("kolvex.cfg", kSound);
  world.write("QUENDEL.CFG", kSoundQuendel);
  const CheckReport report = world.check();
  EXPECT_EQ(report.problemCount(), 0) << report.text();
  // The whole text is compared, so any added, dropped or reordered line fails here. The last
  // kolvex.cfg line can be worked out: 135 lines of 62 bytes are 8370 bytes, and 1048576 / 8370 is
  // 125.3, rounded up to 126 parts.
  EXPECT_EQ(world.withoutRoot(report.text()),
            "kolvex.cfg:1: setting 1, messages per spool file: 0 (no overflow "
            "files)\n"
            "kolvex.cfg:2: setting 2, part size: 9424\n"
            "kolvex.cfg:3: setting 3, least part size: 4092\n"
            "kolvex.cfg:4: setting 4, spool file: \"{root}/spool/MAIL.IMP\"\n"
            "kolvex.cfg:5: setting 5, file directory: \"{root}/files\"\n"
            "kolvex.cfg:6: setting 6, own BBS call: \"MYBBS\"\n"
            "kolvex.cfg:7: setting 7, storage directory: \"{root}/store/\"\n"
            "kolvex.cfg:8: setting 8, queue limit: 255\n"
            "kolvex.cfg:9: setting 9, sysop: \"SYSOP\"\n"
            "kolvex.cfg: a 1 MB file goes to a short request as 126 parts of "
            "135 lines (8370 bytes)\n"
            "QUENDEL.CFG:2: spool file: \"{root}/spool/MAIL.IMP\"\n");
}

// The part sizes as a run computes them for a short request: at most 512
// lines a part; a size too small for a 1 MB file is worth a note.
TEST(CheckConfig, ThePartsOfAOneMegabyteFile) {
  // `sizes` holds settings 2 and 3, each with its line break. Every line of a part carries 62
  // bytes: 512 lines give 31744 bytes and 34 parts, 4 lines give 248 bytes and 4229 parts. Only
  // the last count is above 255, so only that case expects the note as well.
  const struct {
    const char* sizes;
    std::string line;
  } cases[] = {
      {"9424\n4092\n",
       "kolvex.cfg: a 1 MB file goes to a short request as 126 parts of 135 "
       "lines (8370 bytes)"},
      {"50010\n4092\n",
       "kolvex.cfg: a 1 MB file goes to a short request as 34 parts of 512 "
       "lines (31744 bytes)"},
      {"400\n0\n",
       "kolvex.cfg: a 1 MB file goes to a short request as 4229 parts of 4 "
       "lines (248 bytes)\n"
       "kolvex.cfg: note: a 1 MB file needs more than 255 parts: it is "
       "answered \"File to big\""},
  };
  for (const auto& c : cases) {
    CheckWorld world;
    world.write("kolvex.cfg", std::string("0\n") + c.sizes +
                                  "{root}/spool/MAIL.IMP\n{root}/files/\nMYBBS\n"
                                  "{root}/store/\n255\nSYSOP\n");
    world.write("QUENDEL.CFG", kSoundQuendel);
    const std::string text = world.withoutRoot(world.check().text());
    // The added line break makes the match reach the end of the line, so a longer message does not
    // pass. In the last case the note must follow directly on the line with the parts.
    EXPECT_NE(text.find(c.line + "\n"), std::string::npos) << c.sizes << text;
  }
}

// One pair of files and the problems they must give, in report order and with "{root}" for the
// directory. "-" leaves a file out altogether, which is not the same as an empty file.
struct BrokenCase {
  const char* what;
  std::string kolvex;   // kolvex.cfg; "-" for none
  std::string quendel;  // QUENDEL.CFG; "-" for none
  std::vector<std::string> problems;
  std::vector<std::string> directories = {};  // made beside the others
};

// Each broken file lists exactly its problems, every one of them.
TEST(CheckConfig, EachBrokenFileListsExactlyItsProblems) {
  // The ending shared by the messages about a value that looks like it belongs to another line.
  const std::string hint =
      ": is a setting line missing, or one too many, above it?";
  // What follows when every setting from line 4 on is read one line late.
  const std::vector<std::string> shiftedFromLine4 = {
      "kolvex.cfg:4: problem: setting 4, spool file: \"4092\" looks like a "
      "number" +
          hint,
      "kolvex.cfg:5: problem: setting 5, file directory: "
      "\"{root}/spool/MAIL.IMP\" does not end with '/': kolvex cuts it at "
      "its last separator to \"{root}/spool\"",
      "kolvex.cfg:6: problem: setting 6, own BBS call: empty: the line must "
      "begin with the BBS's call, without a blank before it",
      "kolvex.cfg:7: problem: setting 7, storage directory: does not end "
      "with '/': it is a plain prefix, so uploads would be stored beside it "
      "as \"MYBBSNAME.P01\"",
      "kolvex.cfg:8: problem: setting 8, queue limit: \"{root}/store/\" is "
      "not a number: kolvex reads 0; it looks like a path" +
          hint,
      "kolvex.cfg:9: problem: setting 9, sysop: \"255\" looks like a "
      "number" +
          hint,
      "kolvex.cfg:10: problem: \"SYSOP\" looks like a setting, not a user "
      "line (call, key letters, directory)" +
          hint,
      "QUENDEL.CFG:2: problem: names another spool file than setting 4 of "
      "kolvex.cfg (\"4092\")"};
  const auto concat = [](std::vector<std::string> first,
                         const std::vector<std::string>& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
  };
  // Some expected numbers are derived. 99999999999 less 23 times 4294967296 leaves 1215752191, the
  // value that remains in 32 bits. The 82 characters of the long comment split into 79 and 3, and
  // those last three are the "---" read as setting 1. The 100 characters of the long user line are
  // 82 fixed ones plus the directory's path, so that count holds for a path of 18 characters.
  const std::vector<BrokenCase> cases = {
      {"a blank line after line 2 shifts every setting",
       "0\n9424\n\n4092\n{root}/spool/MAIL.IMP\n{root}/files/\nMYBBS\n"
       "{root}/store/\n255\nSYSOP\n",
       kSoundQuendel,
       concat(
           {"kolvex.cfg:3: problem: setting 3, least part size: an empty line "
            "counts as this setting, which reads as 0; remove it, or every "
            "setting after it is shifted"},
           shiftedFromLine4)},
      {"lines 6 to 9 missing",
       "0\n9424\n4092\n{root}/spool/MAIL.IMP\n{root}/files/\n",
       kSoundQuendel,
       {"kolvex.cfg: problem: setting 6, own BBS call, is missing",
        "kolvex.cfg: problem: setting 7, storage directory, is missing",
        "kolvex.cfg: problem: setting 8, queue limit, is missing",
        "kolvex.cfg: problem: setting 9, sysop, is missing"}},
      {"numbers that are not numbers or out of range",
       "20x\n-5\n99999999999\n{root}/spool/MAIL.IMP\n{root}/files/\nMYBBS\n"
       "{root}/store/\n-1\nSYSOP\n",
       kSoundQuendel,
       {"kolvex.cfg:1: problem: setting 1, messages per spool file: \"20x\" is "
        "not a number: kolvex reads 20",
        "kolvex.cfg:2: problem: setting 2, part size: \"-5\" is out of range "
        "(0 to 2147483647): kolvex reads -5",
        "kolvex.cfg:3: problem: setting 3, least part size: \"99999999999\" "
        "is out of range (0 to 2147483647): kolvex reads 1215752191",
        "kolvex.cfg:8: problem: setting 8, queue limit: \"-1\" is out of "
        "range (0 to 32767): kolvex reads -1"}},
      {"part sizes too small for any part",
       "0\n50\n50\n{root}/spool/MAIL.IMP\n{root}/files/\nMYBBS\n"
       "{root}/store/\n255\nSYSOP\n",
       kSoundQuendel,
       {"kolvex.cfg: problem: settings 2 and 3 give no parts: every request "
        "is answered \"Part size setting gives no parts\""}},
      {"dots and missing separators",
       "0\n9424\n4092\n{root}/sp.ool/MAIL.IMP\n{root}/fi.les/\nMYBBS\n"
       "{root}/store\n255\nSYSOP\n",
       "{root}/sp.ool/MAIL.IMP\n",
       {"kolvex.cfg:4: problem: setting 4, spool file: the directory holds a "
        "'.': every run only answers the sysop \"Setting 4 holds a '.'\"",
        "kolvex.cfg:5: problem: setting 5, file directory: holds a '.': every "
        "run only answers the sysop \"Setting 5 holds a '.'\"",
        "kolvex.cfg:7: problem: setting 7, storage directory: does not end "
        "with '/': it is a plain prefix, so uploads would be stored beside it "
        "as \"storeNAME.P01\"",
        "QUENDEL.CFG:1: problem: the spool file's directory holds a '.': "
        "quendel exits 1 and moves nothing"}},
      {"directories that are not there",
       "0\n9424\n4092\n{root}/out/MAIL.IMP\n{root}/pub/\nMYBBS\n"
       "{root}/up/\n255\nSYSOP\n",
       "{root}/out/MAIL.IMP\n",
       // Paths as written, never half resolved in upper case.
       {"kolvex.cfg:4: problem: setting 4, spool file: {root}/out: No such "
        "file or directory",
        "kolvex.cfg:5: problem: setting 5, file directory: {root}/pub: No "
        "such file or directory",
        "kolvex.cfg:7: problem: setting 7, storage directory: {root}/up: No "
        "such file or directory",
        "QUENDEL.CFG:1: problem: spool file: {root}/out: No such file or "
        "directory"}},
      {"empty calls, a long sysop call and words passed over",
       "0\n9424\n4092\n{root}/spool/MAIL.IMP # the spool\n{root}/files/\n"
       " MYBBS\n{root}/store/\n255\nVERYLONGCALL\n",
       kSoundQuendel,
       {"kolvex.cfg:4: problem: setting 4, spool file: only the first word "
        "counts: \"# the spool\" is passed over",
        "kolvex.cfg:6: problem: setting 6, own BBS call: empty: the line must "
        "begin with the BBS's call, without a blank before it",
        "kolvex.cfg:9: problem: setting 9, sysop: \"VERYLONGCALL\" is longer "
        "than 9 characters: kolvex cuts it to \"VERYLONGC\""}},
      {"user lines",
       std::string(kSound) + "DL1ABC Qx7mTz2 {root}/users/dl1abc/\n"
                             "DL2XYZ abc\n"
                             "# a comment\n"
                             "12345\n"
                             "DL5ABC-2\n"
                             "DL3ABC key {root}/fi.les/\n"
                             "DL4ABC key {root}/files/ extra words\n",
       kSoundQuendel,
       {"kolvex.cfg:10: problem: user DL1ABC: {root}/users/dl1abc: No such "
        "file or directory",
        "kolvex.cfg:13: problem: \"12345\" looks like a setting, not a user "
        "line (call, key letters, directory)" +
            hint,
        "kolvex.cfg:14: problem: the user line DL5ABC-2 has no key letters",
        "kolvex.cfg:15: problem: user DL3ABC: the directory holds a '.'",
        "kolvex.cfg:16: problem: user DL4ABC: only three words count: "
        "\"extra words\" is passed over"}},
      // Every run of kolvex and quendel exits 1 on it.
      {"a lock file that is a directory",
       kSound,
       kSoundQuendel,
       {"kolvex.cfg:4: problem: setting 4, spool file, its lock file: "
        "{root}/spool/MAIL.LCK is not a regular file",
        "QUENDEL.CFG:2: problem: lock file: {root}/spool/MAIL.LCK is not a "
        "regular file"},
       {"spool/MAIL.LCK"}},
      {"a user directory written in lower case, not there",
       std::string(kSound) + "DL1ABC Qx7mTz2 {root}/files/Sub/\n",
       kSoundQuendel,
       {"kolvex.cfg:10: problem: user DL1ABC: {root}/files/Sub: No such "
        "file or directory"}},
      {"a long user line",
       std::string(kSound) + "DL1ABC Qx7mTz2 {root}/files/" +
           std::string(60, ' ') + "\n",
       kSoundQuendel,
       {"kolvex.cfg:10: problem: 100 characters: kolvex reads 79 at a time, "
        "so the rest counts as 1 more line"}},
      // The rest of the comment is read as setting 1, and every setting
      // moves down a line, as with the blank line above.
      {"a long comment at the top",
       "# " + std::string(80, '-') + "\n" + std::string(kSound), kSoundQuendel,
       concat({"kolvex.cfg:1: problem: 82 characters: kolvex reads 79 at a "
               "time, so "
               "the rest counts as 1 more line",
               "kolvex.cfg:1: problem: setting 1, messages per spool file: "
               "\"---\" is "
               "not a number: kolvex reads 0; it looks like a word" +
                   hint},
              shiftedFromLine4)},
      {"no kolvex.cfg",
       "-",
       kSoundQuendel,
       {"kolvex.cfg: problem: cannot be read: {root}/kolvex.cfg: No such file "
        "or directory; every run exits 1 without a spool file"}},
      {"QUENDEL.CFG missing",
       kSound,
       "-",
       {"QUENDEL.CFG: problem: cannot be read: {root}/QUENDEL.CFG: No such "
        "file or directory; quendel exits 1 and moves nothing"}},
      {"QUENDEL.CFG with comments only",
       kSound,
       "# nothing\n#\n",
       {"QUENDEL.CFG: problem: holds no line but comments: quendel finds no "
        "spool file and exits 1"}},
      {"QUENDEL.CFG with an empty first line",
       kSound,
       "# the spool file:\n\n{root}/spool/MAIL.IMP\n",
       {"QUENDEL.CFG:2: problem: the first line that is not a comment holds no "
        "word: quendel finds no spool file and exits 1"}},
      {"QUENDEL.CFG naming another spool file, with a word more",
       kSound,
       "{root}/spool/OTHER.IMP again\n",
       {"QUENDEL.CFG:1: problem: only the first word counts: the rest of "
        "\"{root}/spool/OTHER.IMP again\" is passed over",
        "QUENDEL.CFG:1: problem: names another spool file than setting 4 of "
        "kolvex.cfg (\"{root}/spool/MAIL.IMP\")"}},
      {"QUENDEL.CFG with a long comment before the spool file",
       kSound,
       "#" + std::string(90, 'x') + "\n{root}/spool/MAIL.IMP\n",
       {"QUENDEL.CFG:1: problem: 91 characters: quendel reads 79 at a time, so "
        "the rest counts as another line",
        "QUENDEL.CFG:1: problem: names another spool file than setting 4 of "
        "kolvex.cfg (\"{root}/spool/MAIL.IMP\")"}},
  };
  for (const BrokenCase& c : cases) {
    // A new world for each case, so that no file or directory of an earlier case changes the
    // result.
    CheckWorld world;
    // These must exist before the check runs; the lock file case uses this to put a directory
    // where the lock file belongs.
    for (const std::string& directory : c.directories) {
      makeDirectory(world.at(directory));
    }
    if (c.kolvex != "-") world.write("kolvex.cfg", c.kolvex);
    if (c.quendel != "-") world.write("QUENDEL.CFG", c.quendel);
    // The lists are compared whole, so a problem too many fails as much as one missing. `what`
    // names the case that failed.
    EXPECT_EQ(joined(world.problems()), joined(c.problems)) << c.what;
  }
}

// The examples as installed, their paths filled in as the sysop guide says:
// sound.
TEST(CheckConfig, TheExamplesFilledInAreSound) {
  CheckWorld world;
  // KOLVEX_SOURCE_DIR must be a string literal, since it is joined to the rest of the path at
  // compile time.
  std::ifstream kolvexExample(KOLVEX_SOURCE_DIR "/examples/kolvex.cfg");
  std::ifstream quendelExample(KOLVEX_SOURCE_DIR "/examples/QUENDEL.CFG");
  // Without this stop, an example that cannot be opened would give an empty file, and the failure
  // would then look like a fault in the settings.
  ASSERT_TRUE(kolvexExample && quendelExample);
  const std::string spool = world.at("spool") + "/kolvex.imp";
  // Entry n - 1 belongs to setting n; an empty entry keeps the example's own line. Only settings
  // 4, 5 and 7 are paths to fill in. The directories get a closing '/', which the check asks for.
  const std::string filled[] = {
      "", "", "", spool, world.at("files") + "/", "", world.at("store") + "/"};
  std::string kolvex;
  std::string line;
  int setting = 0;
  while (std::getline(kolvexExample, line)) {
    // The order of the tests matters. A comment line ends the condition before ++setting, so it is
    // not counted, while an empty line is. The limit of 8 then keeps the index within the seven
    // entries; later lines, such as settings 8 and 9, are copied as they are.
    if (!line.starts_with('#') && ++setting < 8 &&
        !filled[setting - 1].empty()) {
      line = filled[setting - 1];
    }
    kolvex += line + "\n";
  }
  std::string quendel;
  bool named = false;
  while (std::getline(quendelExample, line)) {
    // Only the first line that is not a comment names the spool file, so only that one is
    // replaced, with the same path as setting 4.
    if (!line.starts_with('#') && !named) {
      line = spool;
      named = true;
    }
    quendel += line + "\n";
  }
  world.write("kolvex.cfg", kolvex);
  world.write("QUENDEL.CFG", quendel);
  const CheckReport report = world.check();
  EXPECT_EQ(report.problemCount(), 0) << report.text();
}

// Run for the BBS's user, every directory a run writes in must let him.
TEST(CheckConfig, EveryDirectoryMustBeWritableByTheBbsUser) {
  std::string error;
  const std::optional<UserIdentity> nobody = findUserByName("nobody", &error);
  // Not every system has this user; without him the test has nobody to check for and is skipped.
  if (!nobody) GTEST_SKIP() << error;
  CheckWorld world;
  world.write("kolvex.cfg",
              std::string(kSound) + "DL1ABC Qx7mTz2 {root}/users/\n");
  world.write("QUENDEL.CFG", kSoundQuendel);
  makeDirectory(world.at("users"));
  // The empty name stands for the server's directory itself. The modes are set outright, so that
  // neither the umask nor the mode the temporary directory was made with decides the result: 0755
  // lets others enter and list, but not write.
  for (const char* directory : {"", "files", "store", "spool", "users"}) {
    ASSERT_EQ(::chmod(world.at(directory).c_str(), 0755), 0) << directory;
  }
  // Both files must be readable by him.
  ASSERT_EQ(::chmod(world.at("QUENDEL.CFG").c_str(), 0600), 0);
  // Must come after the loop, which has just set store to 0755. Open to all, it is the one
  // directory that the expected list does not name.
  ASSERT_EQ(::chmod(world.at("store").c_str(), 0777), 0);
  // The check judges access for nobody, while the files are still opened with the rights of
  // whoever runs the test.
  std::vector<std::string> problems = world.problems(*nobody);
  for (std::string& problem : problems) {
    // Keep the mode, not the owner, who is whoever runs the test.
    const size_t owner = problem.find(" (owner ");
    // When there is no owner in the text, this search starts at npos and finds nothing; the test
    // below then leaves the message alone. Otherwise the text after " (" is cut up to "mode ":
    // with the owner found at 60 and the mode at 75, 13 characters go from position 62 on, and "
    // (mode 0755)" remains.
    const size_t mode = problem.find("mode ", owner);
    if (owner != std::string::npos)
      problem.replace(owner + 2, mode - owner - 2, "");
  }
  const std::string cannot = "the user nobody cannot write in ";
  EXPECT_EQ(joined(problems),
            joined({"kolvex.cfg: problem: the server's directory, where runs "
                    "write their work files: " +
                        cannot + "{root} (mode 0755)",
                    "kolvex.cfg:4: problem: setting 4, spool file: " + cannot +
                        "{root}/spool (mode 0755)",
                    "kolvex.cfg:5: problem: setting 5, file directory: " +
                        cannot + "{root}/files (mode 0755)",
                    "kolvex.cfg:10: problem: user DL1ABC: " + cannot +
                        "{root}/users (mode 0755)",
                    "QUENDEL.CFG: problem: the file itself: the user nobody "
                    "cannot read {root}/QUENDEL.CFG (mode 0600)",
                    "QUENDEL.CFG:2: problem: spool file: " + cannot +
                        "{root}/spool (mode 0755)"}));
}

// A 10 MB comment line: its rest is read as the nine settings, 79
// characters each, and as user lines; the check says so once and ends.
TEST(CheckConfig, AHugeCommentLineIsReportedOnce) {
  CheckWorld world;
  world.write("kolvex.cfg",
              "#" + std::string(10'000'000, 'x') + "\n" + std::string(kSound));
  world.write("QUENDEL.CFG", kSoundQuendel);
  const std::vector<std::string> problems = world.problems();
  // Stops the test before problems[0] is read from an empty list.
  ASSERT_FALSE(problems.empty());
  // 10000001 characters are 126582 full pieces of 79 and one of 23. The first piece is the comment
  // itself, which leaves 126582 more lines.
  EXPECT_EQ(problems[0],
            "kolvex.cfg:1: problem: 10000001 characters: kolvex reads 79 at a "
            "time, so the rest counts as 126582 more lines");
  // Setting 4 is one whole piece of the long line, so its value is 79 times 'x' and its line
  // number is still 1.
  const std::string spool =
      "kolvex.cfg:1: setting 4, spool file: \"" + std::string(79, 'x') + "\"";
  EXPECT_NE(world.check().text().find(spool), std::string::npos);
  // A loose limit: it allows for a few problems with the settings, but fails if the pieces read as
  // user lines were each reported.
  EXPECT_LT(problems.size(), 30u) << joined(problems);
}

// The key letters are the users' secret: the check shows only how many.
TEST(CheckConfig, NeverShowsKeyLetters) {
  CheckWorld world;
  // The three lines lead to different messages: a sound directory, none at all, and one that is
  // missing with a word too many behind it. The last matters because that message quotes part of
  // the user line.
  world.write("kolvex.cfg", std::string(kSound) +
                                "DL1ABC Qx7mTz2 {root}/files/\n"
                                "DL2ABC Zq9Kw\n"
                                "DL3ABC Vv8Rr {root}/none/ more\n");
  world.write("QUENDEL.CFG", kSoundQuendel);
  // The full text is searched, not just the problems, since the line for each user and the
  // warnings could show the letters too.
  const std::string text = world.check().text();
  for (const char* keys : {"Qx7mTz2", "Zq9Kw", "Vv8Rr"}) {
    EXPECT_EQ(text.find(keys), std::string::npos) << keys << " in " << text;
  }
  // Shows that the user lines were reported at all; without it, a report that left them out would
  // pass the loop above. "Qx7mTz2" has 7 letters.
  EXPECT_NE(text.find("user DL1ABC: 7 key letters, own directory"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace kolvex::ctl

namespace kolvex::ctl {
namespace {

// A user line with key letters and no directory opens the whole file
// system to one fitting answer: the check warns of it, naming what the
// user reaches, and counts no problem; a line with a directory gets none.
TEST(CheckConfig, WarnsOfAUserLineThatReachesEverything) {
  CheckWorld world;
  world.write("kolvex.cfg", std::string(kSound) +
                                "DL1ABC Qx7mTz2 {root}/files/\n"
                                "DL2ABC Zq9Kw\n");
  world.write("QUENDEL.CFG", kSoundQuendel);
  const CheckReport report = world.check();
  const std::string text = report.text();
  EXPECT_NE(text.find(":11: warning: user DL2ABC: key letters and no "
                      "directory: with one fitting answer, or one replayed "
                      "from the air, he reaches every file the server may "
                      "read, from the root (level 1)"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("warning: user DL1ABC"), std::string::npos) << text;
  // Both directories and settings are sound, so a count above 0 would mean that the warning was
  // counted as a problem.
  EXPECT_EQ(report.problemCount(), 0) << text;
}

}  // namespace
}  // namespace kolvex::ctl
