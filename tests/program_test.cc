// The built programs as a sysop meets them: what they print on standard
// output and standard error, their exit codes, and the log file that
// KOLVEX_LOG names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/test_util.h"

namespace {

using kolvex::testing::makeDirectory;
using kolvex::testing::readFile;
using kolvex::testing::TempDir;
using kolvex::testing::writeFile;

// A run's outcome as the tests compare it. `exitCode` stays -1 for a program that did not exit by
// itself, for instance one ended by a signal, so such a run matches none of the codes 0, 1 and 2
// expected below.
struct Result {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `arguments` in `directory`, KOLVEX_LOG set to
// `logFile` (unset when empty), and collects both output streams.
Result runProgram(const std::string& program,
                  const std::vector<std::string>& arguments,
                  const std::string& directory,
                  const std::string& logFile = "") {
  // The output goes to a directory of its own, so the run under test finds no extra files in its
  // server directory. Files, unlike pipes, also cannot fill up and block the child while the
  // parent waits.
  TempDir capture;
  const std::string outPath = capture.at("out");
  const std::string errPath = capture.at("err");
  // The pointers borrow the strings of `program` and `arguments`, which outlive the call. execv
  // takes them as non-const, hence the casts; the first is the program itself, and a null pointer
  // has to end the list.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // 126 means the setup failed and 127 below that the program could not be started; no test
    // expects either. _exit skips the exit handlers and stdio buffers that the child inherited
    // from the test process.
    if (out < 0 || err < 0 || chdir(directory.c_str()) != 0) _exit(126);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // Set in the child only, so the test's own environment stays as it was. Unsetting matters too:
    // a KOLVEX_LOG inherited from the caller's shell would otherwise reach the program.
    if (logFile.empty()) {
      unsetenv("KOLVEX_LOG");
    } else {
      setenv("KOLVEX_LOG", logFile.c_str(), 1);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  // Both files are read only after the child has ended, so they hold its full output. It also
  // makes consecutive runs strictly sequential, which the log tests rely on for the order of
  // lines.
  waitpid(child, &status, 0);
  Result result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  return result;
}

// The text after "<time> <ident>[<pid>]: " of each line of a log file.
std::vector<std::string> logLines(const std::string& path) {
  std::vector<std::string> lines;
  const std::string text = readFile(path);
  size_t start = 0;
  // A final newline adds no empty entry: "a\nb\n" gives two lines, and an empty or blank-free text
  // of no characters gives none. An unfinished last line is still returned.
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // Without a newline `end` is npos, and substr cuts the huge count down to the rest of the
    // text.
    const std::string line = text.substr(start, end - start);
    const size_t colon = line.find("]: ");
    // For "T kolvex[12]: done=x" the marker is found at the bracket, and skipping its three
    // characters leaves "done=x". A line without the marker is kept whole, so it still counts and
    // shows up in a failed comparison.
    lines.push_back(colon == std::string::npos ? line : line.substr(colon + 3));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// A server's directory with relative paths in its kolvex.cfg.
class ServerDirectory {
 public:
  // Leaves out QUENDEL.CFG, which the tests that need it write themselves. The relative paths make
  // sense only from this directory, so programs are started in it or told of it with --directory.
  ServerDirectory() {
    for (const char* sub : {"files", "store", "spool", "msg"}) {
      makeDirectory(dir_.at(sub));
    }
    writeFile(dir_.at("kolvex.cfg"),
              "0\n9424\n4092\nspool/MAIL.IMP\nfiles/\nMYBBS\nstore/\n255\n"
              "SYSOP\n");
  }
  std::string at(const std::string& relative) const {
    return dir_.at(relative);
  }
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
};

TEST(KolvexProgram, HelpAndVersionGoToStandardOutputAndExitZero) {
  ServerDirectory server;
  const Result help = runProgram(KOLVEX_PROGRAM, {"--help"}, server.path());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(
      help.out.starts_with("Kolvex V3.1 7PLUS file server\n"
                           "Usage: kolvex <message file>\n"))
      << help.out;
  EXPECT_NE(help.out.find("kolvexctl check"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");

  const Result version =
      runProgram(KOLVEX_PROGRAM, {"--version"}, server.path());
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(version.out.starts_with("kolvex (Kolvex) 3.1\n")) << version.out;
  EXPECT_EQ(version.err, "");
}

// The last list shows that --help is honoured only as the sole argument: with a second one it is
// just a wrong count.
TEST(KolvexProgram, AnotherArgumentCountPrintsTheBannerAndExitsOne) {
  ServerDirectory server;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"a", "b"},
        std::vector<std::string>{"--help", "--version"}}) {
    const Result result = runProgram(KOLVEX_PROGRAM, arguments, server.path(),
                                     server.at("kolvex.log"));
    EXPECT_EQ(result.exitCode, 1);
    // Compared in full, unlike the --help text above, which goes on after these two lines.
    EXPECT_EQ(result.out,
              "Kolvex V3.1 7PLUS file server\nUsage: kolvex <message file>\n");
    EXPECT_NE(result.err.find("kolvex: sender=\"\" title=\"\" done=failed"),
              std::string::npos)
        << result.err;
  }
  // The three runs share one log file, so this also shows that a run appends to the log instead of
  // replacing it.
  EXPECT_EQ(logLines(server.at("kolvex.log")).size(), 3u);
}

TEST(KolvexProgram, EveryRunLogsOneLineFailuresAlsoOnStandardError) {
  ServerDirectory server;
  writeFile(server.at("files/TEST.TXT"), "a small file\n");
  writeFile(server.at("msg/GOOD.MSG"),
            "SP KOLVEX @ MYBBS < DL1ABC\nTEST.TXT\n");
  writeFile(server.at("msg/BAD.MSG"), "SP KOLVEX @ MYBBS < DL1ABC\nX.ZIP\n");
  const std::string log = server.at("kolvex.log");

  const Result served =
      runProgram(KOLVEX_PROGRAM, {"msg/GOOD.MSG"}, server.path(), log);
  EXPECT_EQ(served.exitCode, 0);
  EXPECT_EQ(served.out, "");
  EXPECT_EQ(served.err, "");

  // A refused request is still a run that did its work: it exits 0 but reports on standard error,
  // while a message file that cannot be opened exits 1.
  const Result refused =
      runProgram(KOLVEX_PROGRAM, {"msg/BAD.MSG"}, server.path(), log);
  EXPECT_EQ(refused.exitCode, 0);
  EXPECT_EQ(refused.out, "");

  const Result missing =
      runProgram(KOLVEX_PROGRAM, {"msg/NONE.MSG"}, server.path(), log);
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.out, "");

  const std::vector<std::string> lines = logLines(log);
  // An assertion, since the indexing below needs all three lines; they stand in the order of the
  // runs.
  ASSERT_EQ(lines.size(), 3u) << readFile(log);
  EXPECT_NE(lines[0].find("sender=\"DL1ABC\" title=\"TEST.TXT\" "
                          "done=request-served status=0 exit=0"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("done=refused status=-2"), std::string::npos)
      << lines[1];
  // Standard error carries the same text as the log, with "kolvex: " in place of the time, ident
  // and process number that logLines strips.
  EXPECT_EQ(refused.err, "kolvex: " + lines[1] + "\n");
  EXPECT_NE(lines[2].find("done=failed status=- exit=1 why=\"the message "
                          "file cannot be opened: "),
            std::string::npos)
      << lines[2];
  EXPECT_NE(lines[2].find("NONE.MSG: No such file or directory\""),
            std::string::npos)
      << lines[2];
  EXPECT_EQ(missing.err, "kolvex: " + lines[2] + "\n");
}

TEST(KolvexctlProgram, HelpVersionAndWrongCommandLines) {
  ServerDirectory server;
  const Result help = runProgram(KOLVEXCTL_PROGRAM, {"--help"}, server.path());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("kolvexctl check [--user NAME]"), std::string::npos)
      << help.out;
  const Result version =
      runProgram(KOLVEXCTL_PROGRAM, {"--version"}, server.path());
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(version.out.starts_with("kolvexctl (Kolvex) 3.1\n"))
      << version.out;
  // In turn: no command, an unknown command, an option without its value, an unknown option, and a
  // user that does not exist. All give 2, which keeps them apart from the 1 that `check` returns
  // for problems found.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"fix"},
        std::vector<std::string>{"check", "--user"},
        std::vector<std::string>{"check", "--colour", "red"},
        std::vector<std::string>{"check", "--user", "no-such-user-here"}}) {
    const Result wrong =
        runProgram(KOLVEXCTL_PROGRAM, arguments, server.path());
    EXPECT_EQ(wrong.exitCode, 2) << wrong.err;
    EXPECT_EQ(wrong.out, "");
    EXPECT_TRUE(wrong.err.starts_with("kolvexctl")) << wrong.err;
  }
}

TEST(KolvexctlProgram, CheckExitsZeroWhenSoundAndOneWithProblems) {
  ServerDirectory server;
  // The same spool file as in kolvex.cfg; `check` compares the two, and the second half of the
  // test makes them differ.
  writeFile(server.at("QUENDEL.CFG"), "spool/MAIL.IMP\n");
  const Result sound = runProgram(KOLVEXCTL_PROGRAM, {"check"}, server.path());
  EXPECT_EQ(sound.exitCode, 0) << sound.out;
  EXPECT_TRUE(sound.out.ends_with("kolvexctl check: the setup is sound\n"))
      << sound.out;
  EXPECT_EQ(sound.err, "");

  writeFile(server.at("QUENDEL.CFG"), "spool/OTHER.IMP\n");
  // Started in "/", so only --directory can lead it to the server's files.
  const Result other = runProgram(KOLVEXCTL_PROGRAM,
                                  {"check", "--directory", server.path()}, "/");
  EXPECT_EQ(other.exitCode, 1) << other.out;
  EXPECT_NE(other.out.find("QUENDEL.CFG:1: problem: names another spool file"),
            std::string::npos)
      << other.out;
  EXPECT_TRUE(other.out.ends_with("kolvexctl check: 1 problem\n")) << other.out;
}

TEST(QuendelProgram, HelpAndVersionOtherArgumentsIgnored) {
  ServerDirectory server;
  const Result help = runProgram(QUENDEL_PROGRAM, {"--help"}, server.path());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: quendel\n")) << help.out;
  const Result version =
      runProgram(QUENDEL_PROGRAM, {"--version"}, server.path());
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(version.out.starts_with("quendel (Kolvex) 3.1\n"))
      << version.out;

  // Any other argument is ignored, as a hook may pass one.
  writeFile(server.at("QUENDEL.CFG"), "spool/MAIL.IMP\n");
  // An overflow file with no MAIL.IMP beside it, so the spool file's name is free and the run has
  // something to move.
  writeFile(server.at("spool/MAIL.001"), "queued\n");
  const std::string log = server.at("kolvex.log");
  const Result moved =
      runProgram(QUENDEL_PROGRAM, {"--verbose", "x"}, server.path(), log);
  EXPECT_EQ(moved.exitCode, 0);
  EXPECT_EQ(moved.out, "");
  EXPECT_EQ(moved.err, "");
  EXPECT_EQ(readFile(server.at("spool/MAIL.IMP")), "queued\n");
  const std::vector<std::string> lines = logLines(log);
  ASSERT_EQ(lines.size(), 1u) << readFile(log);
  // The log gives both files with the server's directory in front, although QUENDEL.CFG names the
  // spool file by a relative path.
  EXPECT_EQ(lines[0], "done=moved from=\"" + server.at("spool/MAIL.001") +
                          "\" to=\"" + server.at("spool/MAIL.IMP") + "\"");
}

TEST(QuendelProgram, JunkOrAMissingDirectoryIsRefusedWithExitOne) {
  // The junk literal is split after its first escape because a hex escape takes in every hex digit
  // that follows, and the E would count as one. The second case names "out", which ServerDirectory
  // does not create.
  const struct {
    const char* what;
    std::string config;
    std::string why;  // the start of the reason
  } cases[] = {
      {"junk", std::string("\x7f" "ELF\x02\x01\x01\n", 8),
       "the spool file of QUENDEL.CFG holds a control character"},
      {"a missing directory", "out/MAIL.IMP\n",
       "the spool file's directory "},
  };
  for (const auto& c : cases) {
    // A new server for each case, so its log starts empty and must end with exactly one line.
    ServerDirectory server;
    writeFile(server.at("QUENDEL.CFG"), c.config);
    const std::string log = server.at("kolvex.log");
    const Result refused = runProgram(QUENDEL_PROGRAM, {}, server.path(), log);
    EXPECT_EQ(refused.exitCode, 1) << c.what;
    EXPECT_EQ(refused.out, "") << c.what;
    // Only the start is compared, as the reason may go on, for example after "directory ". The
    // comparison with the log line below covers the rest.
    EXPECT_TRUE(refused.err.starts_with("quendel: done=refused exit=1 why=\"" +
                                        c.why))
        << c.what << ": " << refused.err;
    const std::vector<std::string> lines = logLines(log);
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_EQ("quendel: " + lines[0] + "\n", refused.err) << c.what;
  }
}

}  // namespace
