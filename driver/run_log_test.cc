/*
 * Runs the whole server in a temporary world and compares the summary line it logs with the text
 * expected. A test writes files, a configuration and a message into the world, calls run() or
 * runOn(), then reads back the exit code, the log entry, its priority and the copy on standard
 * error. The captured entries pile up from run to run, so a test that wants one line sends its
 * earlier messages through the world's own run(), which does not feed this capture. Outcomes that
 * need many variants are tables of rows with a fresh world for each row. The last tests call the
 * line formatter and the name lookup directly.
 */
#include "driver/run_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/fault_file_system.h"
#include "platform/run_lock.h"
#include "platform/system_log.h"
#include "server/run_context.h"
#include "server/work_files.h"
#include "testing/part_builder.h"
#include "testing/server_world.h"

namespace kolvex {
namespace {

using testing::FakeHandlers;
using testing::PartBuilder;
using testing::requestMessage;
using testing::ServerWorld;

// The value is an MS-DOS packed date and time. The high word 0x1E65 holds 15 years after 1980,
// month 3, day 5; the low word 0x6000 holds hour 12 with no minutes or seconds.
constexpr uint32_t kPartTime = 0x1E656000;  // 1995-03-05 12:00:00

// Whole runs of the server through runAndLog in a ServerWorld, with the
// system log and standard error captured.
class LoggedWorld {
 public:
  // The defaults stand for the usual call, a program path and the message file given relative to
  // the world's directory. A test that needs a failing disk goes to runOn() with a file system
  // wrapped around the world's own.
  int run(const std::vector<std::string>& arguments = {"/usr/bin/kolvex",
                                                       "msg/REQUEST.MSG"},
          const Handlers& handlers = realHandlers()) {
    return runOn(world_.fileSystem(), arguments, handlers);
  }
  // Builds a new RunContext for each call but keeps system_ and errors_, so a second call in the
  // same world adds to what the first one captured. The return value is the server's exit code.
  int runOn(FileSystem& fileSystem, const std::vector<std::string>& arguments,
            const Handlers& handlers = realHandlers()) {
    // The pointers refer to the strings inside arguments, so arguments must stay unchanged until
    // runAndLog returns. The closing nullptr follows the convention for argv and is left out of
    // the count: two arguments give argc 2 and three pointers.
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) {
      argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);
    // The context is a member, so it is still there after the call returns. Assigning the new one
    // destroys the context of the run before.
    run_ = std::make_unique<RunContext>(fileSystem, world_.host(),
                                        world_.console());
    Log log(system_, errors_, "");
    return runAndLog(static_cast<int>(arguments.size()), argv.data(), *run_,
                     log, handlers);
  }

  // The one line the run logged, the world's directory written as <root>.
  std::string line() const {
    // EXPECT_EQ records a failure and goes on, so the empty case needs its own return before
    // back() is called. With more than one entry the test fails too, yet the last line is still
    // returned for the message. After several logged runs, read system_.entries() instead.
    EXPECT_EQ(system_.entries().size(), 1u) << system_.text();
    if (system_.entries().empty()) return "";
    return withoutRoot(system_.entries().back().line);
  }
  std::string errors() const { return withoutRoot(errors_.text()); }
  // Without an entry this gives kInfo, so a check for kInfo does not show that anything was
  // logged. Tests that expect it also check line(), which demands exactly one entry.
  LogPriority priority() const {
    return system_.entries().empty() ? LogPriority::kInfo
                                     : system_.entries().back().priority;
  }
  // Makes lines comparable although the world's directory has a different name on each machine.
  // The replacement puts a slash back because the root taken from at() ends in one: root plus
  // "store/TEST.UPL" becomes "<root>/store/TEST.UPL".
  std::string withoutRoot(std::string text) const {
    const std::string root = world_.at("");
    // The search starts from the beginning again after each replacement. It ends because the text
    // put in does not contain the root it replaces, so the number of matches falls by one each
    // time round.
    for (size_t at = text.find(root); at != std::string::npos;
         at = text.find(root)) {
      text.replace(at, root.size(), "<root>/");
    }
    return text;
  }

  ServerWorld world_;
  CapturingSystemLog system_;
  CapturingConsole errors_;
  // Declared after world_ so that it is destroyed first: the context was built from the world's
  // host and console.
  std::unique_ptr<RunContext> run_;
};

// GoogleTest constructs the fixture anew for each TEST_F, so such a test starts with an empty
// world and no captured entries. The table tests make a LoggedWorld per row instead, since one
// fixture would carry files and entries over from row to row.
class RunLogTest : public ::testing::Test, public LoggedWorld {};

TEST_F(RunLogTest, AServedRequest) {
  // The text is 12 characters and a newline, which is the bytes=13 in the expected line.
  testing::writeFile(world_.at("files/TEST.TXT"), "a small file\n");
  world_.writeRequest(requestMessage("TEST.TXT"));
  EXPECT_EQ(run(), 0);
  // The whole line is compared, so a new field, another order or another spacing breaks this test.
  // A served run has no reply=, detail= or why= field at all; they are left out, not written
  // empty.
  EXPECT_EQ(line(),
            "sender=\"USER1\" title=\"TEST.TXT\" done=request-served status=0 "
            "exit=0 to=\"USER1@HOMEBBS\" bytes=13 parts=1 repaired=0 "
            "missing=0 time=0.000s");
  EXPECT_EQ(priority(), LogPriority::kInfo);
  EXPECT_EQ(errors(), "");
}

// A refusal that was answered is a finished run, hence exit code 0 beside the negative status. It
// differs from a served run in its priority, kWarning, and in the copy on standard error, which is
// the same text after the program's name and a colon.
TEST_F(RunLogTest, ARefusedRequestNamesItsReplyAndGoesToStandardError) {
  world_.writeRequest(requestMessage("X.ZIP"));
  EXPECT_EQ(run(), 0);
  const std::string expected =
      "sender=\"USER1\" title=\"X.ZIP\" done=refused status=-2 exit=0 "
      "to=\"USER1@HOMEBBS\" reply=\"File not found\" "
      "detail=\"\\FILES\\X.ZIP Does not exist\" bytes=0 parts=0 repaired=0 "
      "missing=0 time=0.000s";
  EXPECT_EQ(line(), expected);
  EXPECT_EQ(priority(), LogPriority::kWarning);
  EXPECT_EQ(errors(), "kolvex: " + expected + "\n");
}

// Three parts of 20 lines; part 2 is damaged as a case asks.
struct UploadCase {
  const char* what;
  // A plain function pointer is enough because the damage lambdas capture nothing.
  void (*damage)(PartBuilder&);
  std::string last;  // the line of the run that stores part 3
};

// Sends the three parts through three logged runs of one world. The first two runs leave their
// part waiting with status -8; the third finds the set complete and either joins it or, when lines
// are lost for good, sends a report to the uploader.
TEST_F(RunLogTest, AStoredUploadAndItsJoin) {
  const UploadCase cases[] = {
      {"whole", [](PartBuilder&) {},
       "sender=\"USER1\" title=\"TEST.P03\" done=joined status=0 exit=0 "
       "file=\"\\FILES\\test.zip\" bytes=3000 parts=3 repaired=0 missing=0 "
       "time=0.000s"},
      {"a changed character is repaired",
       [](PartBuilder& p) { p.damageChar(2, 5, 20, '#'); },
       "sender=\"USER1\" title=\"TEST.P03\" done=joined status=0 exit=0 "
       "file=\"\\FILES\\test.zip\" bytes=3000 parts=3 repaired=1 missing=0 "
       "time=0.000s"},
      {"two lost lines are reported",
       [](PartBuilder& p) {
         p.dropLine(2, 7);
         p.dropLine(2, 3);
       },
       "sender=\"USER1\" title=\"TEST.P03\" done=report-sent status=0 "
       "exit=0 to=\"KOLVEX@OTHERBBS\" bytes=3000 parts=3 repaired=0 "
       "missing=2 time=0.000s"},
  };
  for (const UploadCase& c : cases) {
    SCOPED_TRACE(c.what);
    LoggedWorld t;
    PartBuilder parts(testing::randomBytes(3000, 7), "TEST.ZIP", 20,
                      kPartTime);
    // The loop below and the parts= values rest on this count, so the row stops here if another
    // size or line limit changes it.
    ASSERT_EQ(parts.partCount(), 3);
    c.damage(parts);
    for (int part : {1, 2, 3}) {
      t.world_.writeRequest(parts.partMessage(part));
      EXPECT_EQ(t.run(), 0);
    }
    // The entries are indexed directly below, so a run that logged nothing must stop the test
    // here. line() is of no use in this place, as it expects a single entry.
    ASSERT_EQ(t.system_.entries().size(), 3u);
    // Part 2 is the second of three, so the run stores it and ends with exit code 0 while the
    // upload stays open. The byte count is worked out from the message, not written as a number,
    // so it follows the builder's output.
    EXPECT_EQ(t.system_.entries()[1].line,
              "sender=\"USER1\" title=\"TEST.P02\" done=upload-stored "
              "status=-8 exit=0 bytes=" +
                  // The message as stored: all but its "/EX" line.
                  std::to_string(parts.partMessage(2).size() - 4) +
                  " parts=2 repaired=0 missing=0 time=0.000s");
    EXPECT_EQ(t.system_.entries()[2].line, c.last);
    // A repaired character and a report about lost lines both count as normal endings here, so
    // standard error stays empty in all three rows.
    EXPECT_EQ(t.errors(), "");
  }
}

// done= says what the join did: a file put in place (named, even when
// kept under a numbered name), or a refusal at join time.
TEST(RunLog, AJoinSaysWhetherItWroteAFile) {
  const struct {
    const char* what;
    // 3720 bytes over 60 lines are 62 bytes a line, which fills three equal parts. 3000 bytes need
    // 49 lines, which three parts cannot share evenly. The two rows that pass part 3 off as part 2
    // differ in this size alone, and end with status -12 and status -7.
    size_t size;  // of the file: 3720 bytes make three parts of 20 lines
    void (*damage)(PartBuilder&);
    int partTwoFrom;  // the part whose text is stored as TEST.P02
    bool olderFileThere;
    std::string expected;  // from done= to bytes=
  } cases[] = {
      {"the eighth bit stripped", 3000,
       [](PartBuilder& p) {
         // Clears the top bit of each character in the first line of part 2, as a link that
         // carries seven bits would: 0xB0 becomes 0x30, while plain ASCII stays as it is.
         for (char& c : p.lines(2)[0]) c = static_cast<char>(c & 0x7f);
       },
       2, false,
       " done=refused status=-6 exit=0 to=\"USER1@OTHERBBS\" reply=\"Bit 8 "
       "has been stripped of. Please fix it\" detail=\"Please resend file "
       "test.P02 \" bytes="},
      {"a part holding another part's text", 3720, [](PartBuilder&) {}, 3,
       false,
       " done=refused status=-12 exit=0 to=\"USER1@OTHERBBS\" reply=\"Some "
       "part contain's not right part\" detail=\"The faulting part is P02\" "
       "bytes="},
      {"a header that does not fit part 1's", 3000, [](PartBuilder&) {}, 3,
       false,
       " done=refused status=-7 exit=0 to=\"SYSOP@HOMEBBS\" reply=\"General "
       "failure \" detail=\"Corrupted header, Please resend test.P02\" "
       "bytes="},
      {"kept under a numbered name", 3000, [](PartBuilder&) {}, 2, true,
       " done=joined status=-25 exit=0 to=\"USER1@OTHERBBS\" reply=\"File "
       "exist. Renamed it with extention .001\" detail=\"Newer or same file "
       "exist\" file=\"\\FILES\\test.001\" bytes=3000 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoggedWorld t;
    PartBuilder parts(testing::randomBytes(c.size, 7), "TEST.ZIP", 20,
                      kPartTime);
    ASSERT_EQ(parts.partCount(), 3);
    c.damage(parts);
    if (c.olderFileThere) {
      // The file has other contents than the upload and the same name, so the join has to leave it
      // alone and put its own result under test.001.
      testing::writeFile(t.world_.at("files/test.zip"), "kept as it is\n");
    }
    std::string partTwo = parts.partMessage(c.partTwoFrom);
    // Renames the message in its title and leaves the part's text alone. The search stops short of
    // the last digit so that it finds both TEST.P02 and TEST.P03; the 8 characters replaced are
    // the full name. The first match is the title, because the line before it holds no file name.
    partTwo.replace(partTwo.find("TEST.P0"), 8, "TEST.P02");
    for (const std::string& message : {parts.partMessage(1), partTwo}) {
      t.world_.writeRequest(message);
      // The first two parts go through the world's own run, outside the captured log, so that
      // line() finds the single entry of the run that completes the upload.
      ASSERT_EQ(t.world_.run(realHandlers()), 0);
    }
    t.world_.writeRequest(parts.partMessage(3));
    EXPECT_EQ(t.run(), 0);
    const std::string line = t.line();
    // A search instead of a comparison, since the rows pin the fields from done= on. The refusals
    // stop at "bytes=" and leave the count open; the joined row includes 3000.
    EXPECT_NE(line.find(c.expected), std::string::npos) << line;
  }
}

// An error report is answered with a correction of the lines it lists.
TEST_F(RunLogTest, ACorrectionWritten) {
  const PartBuilder parts(testing::randomBytes(3000, 7), "TEST.ZIP", 20,
                          kPartTime);
  // A copy is damaged and the original kept, because the sending side needs the undamaged bytes to
  // work out the correction.
  PartBuilder damaged = parts;
  damaged.dropLine(2, 7);
  damaged.dropLine(2, 3);
  // A second server, separate from the fixture's. It receives the damaged upload and writes the
  // error report that the fixture's server then answers, so the report is one a server made and
  // not text typed into the test.
  ServerWorld receiver;
  for (int part : {1, 2, 3}) {
    receiver.writeRequest(damaged.partMessage(part));
    ASSERT_EQ(receiver.run(realHandlers()), 0);
  }
  const std::string spool = receiver.spoolText();
  // Skips the first line of the spool file, the receiver's own envelope, so that a new first line
  // naming this server and a sender can take its place. What remains starts with the report's
  // title.
  const size_t title = spool.find('\n') + 1;
  testing::writeFile(world_.at("files/TEST.ZIP"), parts.bytes());
  // The report as the BBS hands it over: its title, its body.
  world_.writeRequest("SP KOLVEX @ HOMEBBS < USER1\n" + spool.substr(title));
  EXPECT_EQ(run(), 0);
  // The report lists the two dropped lines, which gives missing=2; parts=1 is the one message that
  // carries the correction, and bytes=3000 the size of the original file.
  EXPECT_EQ(line(),
            "sender=\"USER1\" title=\"\\test.err\" done=correction-written "
            "status=0 exit=0 to=\"KOLVEX@HOMEBBS\" bytes=3000 parts=1 "
            "repaired=0 missing=2 time=0.000s");
}

// The uploader is told "Write Error"; the log names the storage path that
// failed.
TEST_F(RunLogTest, AnUploadThatCannotBeStoredNamesTheStorage) {
  const PartBuilder parts(testing::randomBytes(3000, 7), "TEST.ZIP", 20,
                          kPartTime);
  // Taking away the directory, not just a file in it, makes the creation of TEST.UPL itself fail,
  // and the system's text for that is "No such file or directory".
  std::filesystem::remove_all(world_.at("store"));
  world_.writeRequest(parts.partMessage(1));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(line(),
            "sender=\"USER1\" title=\"TEST.P01\" done=refused status=-4 "
            "exit=0 to=\"USER1@OTHERBBS\" reply=\"Write Error\" why=\"the "
            "uploader cannot be recorded: <root>/store/TEST.UPL: No such "
            "file or directory\" bytes=0 parts=0 repaired=0 missing=0 "
            "time=0.000s");
}

// A full spool disk: the parts and the error reply are lost, the log says
// where, and exit code 1 leaves the message for a later run.
TEST_F(RunLogTest, AFullSpoolDiskIsNamed) {
  testing::writeFile(world_.at("files/TEST.TXT"), std::string(5000, 'x'));
  FaultFileSystem fileSystem(world_.fileSystem());
  // The predicate chooses the paths that share the full disk. Files outside the spool directory
  // can still be written, so the run gets as far as its answer before it meets the fault.
  fileSystem.limitWritesToDisk([](const std::string& path) {
    return path.find("/spool/") != std::string::npos;
  });
  // A limit of 0 lets nothing through, so the parts of the answer and the error reply after them
  // both fail. That is why the line shows bytes=5000, the file's size, beside parts=0.
  fileSystem.failWritesAfter(0);
  world_.writeRequest(requestMessage("TEST.TXT"));
  EXPECT_EQ(runOn(fileSystem, {"/usr/bin/kolvex", "msg/REQUEST.MSG"}), 1);
  EXPECT_EQ(line(),
            "sender=\"USER1\" title=\"TEST.TXT\" done=failed status=-4 "
            "exit=1 to=\"USER1@HOMEBBS\" reply=\"Write Error\" why=\"a "
            "message cannot be written to the spool file: "
            "<root>/spool/MAIL.IMP: disk full (test); the message is left for "
            "a later run\" bytes=5000 parts=0 repaired=0 missing=0 "
            "time=0.000s");
}

// A join whose file is in place has used up its parts: a lost reply does
// not leave the message for a later run, which would find the last part
// alone.
TEST_F(RunLogTest, AJoinedFileWhoseReplyIsLostEndsWithZero) {
  PartBuilder parts(testing::randomBytes(3000, 7), "TEST.ZIP", 20, kPartTime);
  // The older file makes the join end with status -25 and a reply to the uploader. A plain join
  // has no reply that could be lost, so without this file the full spool disk would go unnoticed.
  testing::writeFile(world_.at("files/test.zip"), "kept as it is\n");
  for (int part : {1, 2}) {
    world_.writeRequest(parts.partMessage(part));
    ASSERT_EQ(world_.run(realHandlers()), 0);
  }
  FaultFileSystem fileSystem(world_.fileSystem());
  fileSystem.limitWritesToDisk([](const std::string& path) {
    return path.find("/spool/") != std::string::npos;
  });
  fileSystem.failWritesAfter(0);
  world_.writeRequest(parts.partMessage(3));
  EXPECT_EQ(runOn(fileSystem, {"/usr/bin/kolvex", "msg/REQUEST.MSG"}), 0);
  EXPECT_NE(line().find(" done=joined status=-25 exit=0 "), std::string::npos)
      << line();
  EXPECT_NE(line().find("a message cannot be written to the spool file"),
            std::string::npos)
      << line();
  // The joined file is complete under its numbered name although the reply failed, which is what
  // justifies exit code 0 above.
  EXPECT_EQ(testing::readFile(world_.at("files/test.001")), parts.bytes());
}

TEST_F(RunLogTest, ASetupFaultGoesToTheSysopAndIsAnError) {
  // The settings stand one to a line, and the fifth, the file directory, holds a dot. The server
  // blames the setup and not the sender: the reply goes to the last setting, SYSOP, and the
  // priority is kError although the run exits with 0.
  world_.writeConfiguration(
      "0\n9424\n4092\n\\spool\\MAIL.IMP\n\\fi.les\\\nHOMEBBS\n\\store\\\n"
      "255\nSYSOP\n");
  world_.writeRequest(requestMessage("X.ZIP"));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(line(),
            "sender=\"USER1\" title=\"X.ZIP\" done=refused status=-7 exit=0 "
            "to=\"SYSOP@HOMEBBS\" reply=\"General failure \" "
            "detail=\"Setting 5 holds a '.'\" bytes=0 parts=0 repaired=0 "
            "missing=0 time=0.000s");
  EXPECT_EQ(priority(), LogPriority::kError);
}

TEST_F(RunLogTest, AReadOnlyFileDirectoryIsNamedForTheSysop) {
  FaultFileSystem fileSystem(world_.fileSystem());
  // The name of the path test file contains the process id, which the world's host fixes at 4242.
  // Building it with workFileName keeps the fault on the file the server will try to create.
  fileSystem.failOpen("files/" +
                      workFileName(WorkFile::kPathTest, FixedHost::kFixedProcessId));
  world_.writeRequest(requestMessage("X.ZIP"));
  EXPECT_EQ(runOn(fileSystem, {"/usr/bin/kolvex", "msg/REQUEST.MSG"}), 0);
  EXPECT_EQ(line(),
            "sender=\"USER1\" title=\"X.ZIP\" done=refused status=-10 exit=0 "
            "to=\"USER1@HOMEBBS\" reply=\"Not a valid path\" "
            "why=\"the path test file cannot be created: "
            "<root>/files/kolvex-4242.$$$: open fails (test)\" bytes=0 parts=0 "
            "repaired=0 missing=0 time=0.000s");
}

TEST_F(RunLogTest, AFullQueueSaysWhatWaits) {
  // The eighth setting is the queue limit, here 2. One overflow file is enough to reach it, and an
  // empty one will do because it counts by being there.
  world_.writeConfiguration(
      "1\n9424\n4092\n\\spool\\MAIL.IMP\n\\files\\\nHOMEBBS\n\\store\\\n"
      "2\nSYSOP\n");
  testing::writeFile(world_.at("spool/MAIL.001"), "");
  world_.writeRequest(requestMessage("X.ZIP @ OTHERBBS"));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(line(),
            "sender=\"USER1\" title=\"X.ZIP @ OTHERBBS\" done=refused "
            "status=-13 exit=0 to=\"USER1@OTHERBBS\" "
            "reply=\"Output Queue has been filled up\" why=\"the spool queue "
            "is full: overflow files 1 to 1 wait (queue limit 2)\" bytes=0 "
            "parts=0 repaired=0 missing=0 time=0.000s");
}

// Every way a run ends with exit code 1, and the silent drops: each says
// why on standard error and in the system log, naming the path and the
// system's error text.
TEST_F(RunLogTest, EveryExitOneAndEveryDropSaysWhy) {
  // Uses std::function where the other tables use function pointers, because several of these
  // lambdas capture the request helper or the lock.
  struct Case {
    const char* what;
    std::function<void(LoggedWorld&)> setUp;
    std::vector<std::string> arguments;
    int exitCode;
    std::string done;
    std::string why;
  };
  const std::vector<std::string> standard = {"/usr/bin/kolvex",
                                             "msg/REQUEST.MSG"};
  const auto request = [](LoggedWorld& t) {
    t.world_.writeRequest(requestMessage("X.ZIP"));
  };
  // Held by another open file, as by another run, for one case.
  RunLock otherRun;
  const std::vector<Case> cases = {
      {"no argument",
       request,
       {"/usr/bin/kolvex"},
       1,
       "failed",
       "expects one argument, the message file, and was given 0"},
      {"two arguments",
       request,
       {"/usr/bin/kolvex", "a", "b"},
       1,
       "failed",
       "expects one argument, the message file, and was given 2"},
      {"no message file",
       request,
       {"/usr/bin/kolvex", "msg/NONE.MSG"},
       1,
       "failed",
       "the message file cannot be opened: <root>/msg/NONE.MSG: No such "
       "file or directory"},
      {"the message file is a directory",
       request,
       {"/usr/bin/kolvex", "msg"},
       1,
       "failed",
       "the message file cannot be opened: <root>/msg: not a regular file"},
      {"the message file is a FIFO",
       [](LoggedWorld& t) {
         // An ASSERT inside a lambda leaves the lambda, not the test, so a failed mkfifo shows up
         // again in the checks below. A FIFO matters because a plain blocking open for reading
         // would wait for a writer and the run would hang.
         ASSERT_EQ(::mkfifo(t.world_.at("msg/FIFO.MSG").c_str(), 0600), 0);
       },
       {"/usr/bin/kolvex", "msg/FIFO.MSG"},
       1,
       "failed",
       "the message file cannot be opened: <root>/msg/FIFO.MSG: not a "
       "regular file"},
      {"no kolvex.cfg",
       [&](LoggedWorld& t) {
         request(t);
         // Without a configuration there is no spool path either, so the line gives both reasons,
         // joined by a semicolon.
         std::remove(t.world_.at("kolvex.cfg").c_str());
       },
       standard, 1, "failed",
       "kolvex.cfg cannot be read: <root>/kolvex.cfg: No such file or "
       "directory; no spool file: setting 4 of kolvex.cfg is empty"},
      {"kolvex.cfg is a directory",
       [&](LoggedWorld& t) {
         request(t);
         std::remove(t.world_.at("kolvex.cfg").c_str());
         testing::makeDirectory(t.world_.at("kolvex.cfg"));
       },
       standard, 1, "failed",
       "kolvex.cfg cannot be read: <root>/kolvex.cfg: not a regular file; no "
       "spool file: setting 4 of kolvex.cfg is empty"},
      {"kolvex.cfg is junk",
       [&](LoggedWorld& t) {
         request(t);
         // The settings go by line number: the fourth line is two blanks, which counts as empty,
         // so the run has nowhere to write an answer.
         t.world_.writeConfiguration(std::string("\x01\x02\n\n\n  \n", 8));
       },
       standard, 1, "failed",
       "no spool file: setting 4 of kolvex.cfg is empty"},
      {"no spool directory",
       [&](LoggedWorld& t) {
         request(t);
         // The line names MAIL.LCK and not MAIL.IMP, because the lock is taken before the spool
         // file is opened.
         std::filesystem::remove_all(t.world_.at("spool"));
       },
       standard, 1, "failed",
       "the lock file cannot be opened: <root>/spool/MAIL.LCK: No such file "
       "or directory"},
      {"the lock is held",
       [&](LoggedWorld& t) {
         request(t);
         // Runs when the row is set up, after its world exists, since the lock file lies in that
         // world. A wait of zero makes the call fail at once if the lock is not free.
         ASSERT_TRUE(otherRun
                         .take(t.world_.at("spool/MAIL.LCK"),
                               std::chrono::milliseconds(0))
                         .ok());
       },
       standard, 1, "failed",
       "the lock cannot be taken: <root>/spool/MAIL.LCK: held by another "
       "run; the message is left for a later run"},
      {"the lock file is a directory",
       [&](LoggedWorld& t) {
         request(t);
         testing::makeDirectory(t.world_.at("spool/MAIL.LCK"));
       },
       standard, 1, "failed",
       "the lock file cannot be opened: <root>/spool/MAIL.LCK: not a regular "
       "file"},
      {"the spool file is a directory",
       [&](LoggedWorld& t) {
         request(t);
         testing::makeDirectory(t.world_.at("spool/MAIL.IMP"));
       },
       standard, 1, "failed",
       "the spool file cannot be opened: <root>/spool/MAIL.IMP: Is a "
       "directory"},
      {"a title with two dots",
       [](LoggedWorld& t) {
         // The quotes in the reason come out as \x22, so the why= field still ends at its first
         // real quote.
         t.world_.writeRequest(requestMessage("..\\SECRET.TXT"));
       },
       standard, 0, "dropped",
       "the title holds \\x22..\\x22: nothing is answered"},
      {"no sender",
       [](LoggedWorld& t) { t.world_.writeRequest("SP KOLVEX\nX.ZIP\n"); },
       standard, 0, "dropped",
       "the first line names no sender: nothing is answered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoggedWorld t;
    c.setUp(t);
    EXPECT_EQ(t.run(c.arguments), c.exitCode);
    const std::string line = t.line();
    EXPECT_NE(line.find(" done=" + c.done + " "), std::string::npos) << line;
    // The blanks on both sides make the search match a whole field, so that exit=1 is not found
    // inside a longer number.
    EXPECT_NE(line.find(" exit=" + std::to_string(c.exitCode) + " "),
              std::string::npos)
        << line;
    EXPECT_NE(line.find(" why=\"" + c.why + "\" "), std::string::npos) << line;
    EXPECT_EQ(t.errors(), "kolvex: " + line + "\n");
    // A run that must be tried again is an error; a message dropped on purpose ends with 0 and is
    // a warning.
    EXPECT_EQ(t.priority(),
              c.exitCode == 1 ? LogPriority::kError : LogPriority::kWarning);
    EXPECT_EQ(t.world_.spoolText(), "");
  }
}

// No answer to nobody: a message whose sender cannot stand in an envelope
// gets no reply and no parts, though the file it names is there.
TEST(RunLog, AMessageWithoutASenderIsNotAnswered) {
  const struct {
    const char* what;
    std::string message;
    std::string why;
  } cases[] = {
      {"an empty message file", "", "the first line names no sender"},
      {"a first line of two words", "SP KOLVEX\nTEST.TXT\n",
       "the first line names no sender"},
      {"nothing after the '<'", "SP KOLVEX @ HOMEBBS <\nTEST.TXT\n",
       "the first line names no sender"},
      {"binary junk as the first line",
       std::string("\x01\x02\xff\xfe junk\x00\nTEST.TXT\n", 18),
       "the first line names no sender"},
      {"a control character in the sender",
       "SP KOLVEX @ HOMEBBS < US\x1bR1\nTEST.TXT\n",
       "the sender holds a byte that cannot stand in an envelope line"},
      {"a byte above 126", "SP KOLVEX @ HOMEBBS < USER\xe9\nTEST.TXT\n",
       "the sender holds a byte that cannot stand in an envelope line"},
      {"an '@' in the sender", "SP KOLVEX @ HOMEBBS < EVIL@X\nTEST.TXT\n",
       "the sender holds '@', which would split an envelope line"},
      {"a '<' in the sender", "SP KOLVEX @ HOMEBBS < A<B\nTEST.TXT\n",
       "the sender holds '<', which would split an envelope line"},
      {"a '>' in the sender", "SP KOLVEX @ HOMEBBS < A>B\nTEST.TXT\n",
       "the sender holds '>', which would split an envelope line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoggedWorld t;
    testing::writeFile(t.world_.at("files/TEST.TXT"), "a small file\n");
    t.world_.writeRequest(c.message);
    EXPECT_EQ(t.run(), 0);
    // Checks that the spool file was not even created, which is stricter than finding it empty.
    // The status is "-" in the line below because the run ended without one.
    EXPECT_FALSE(t.world_.spoolExists());
    EXPECT_EQ(t.world_.console().text(), "");
    EXPECT_EQ(t.priority(), LogPriority::kWarning);
    const std::string line = t.line();
    EXPECT_NE(line.find(" done=dropped status=- exit=0 why=\"" + c.why +
                        ": nothing is answered\" "),
              std::string::npos)
        << line;
    EXPECT_EQ(t.errors(), "kolvex: " + line + "\n");
  }
}

// An address from a message's text that could make an answer's envelope
// line read another way is passed over, and the reply address settled as
// if that source were absent; the log says which. Every usable address
// stays as it was, byte for byte. The roads: parts of a served request, an
// error reply, and the error report of the run that completes an upload.
TEST(RunLog, AnAddressThatCouldSplitTheEnvelopeIsPassedOver) {
  // kRequest asks for a file that exists and kErrorReply for one that does not. kUploadReport
  // sends three parts with a line missing, so that the last run has a report to address.
  enum class Road { kRequest, kErrorReply, kUploadReport };
  // The rows show the order in which addresses are tried: 7PFrom, then the BBS in the title, then
  // the R: lines, and last the sender at HOMEBBS. With title tail " @ HUB" and a bad 7PFrom the
  // answer goes to USER1@HUB; with all three bad it goes to USER1@HOMEBBS, and passed= lists them
  // in that same order.
  const struct {
    const char* what;
    Road road;
    std::string titleTail;  // after the title's file name
    std::string body;       // before the 7PLUS text of an upload
    std::string envelope;
    std::string passed;  // the log's passed= field; empty for none
  } cases[] = {
      {"a hierarchical BBS", Road::kRequest, "",
       "7PFrom: KOLVEX@DB0ABC.#BAY.DEU.EU\n",
       "SP KOLVEX@DB0ABC.#BAY.DEU.EU < HOMEBBS", ""},
      {"a blank after the call", Road::kRequest, "",
       "7PFrom: USER2 @ OTHERBBS\n", "SP USER2 @OTHERBBS < HOMEBBS", ""},
      {"blanks at the end of 7PFrom", Road::kRequest, "",
       "7PFrom: USER2@OTHERBBS  \n", "SP USER2@OTHERBBS   < HOMEBBS", ""},
      {"nothing after the '@'", Road::kRequest, "", "7PFrom: USER2@\n",
       "SP USER1@ < HOMEBBS", ""},
      {"the title's BBS", Road::kRequest, " @ OTHERBBS", "",
       "SP USER1@OTHERBBS < HOMEBBS", ""},
      {"a second sender field in 7PFrom", Road::kRequest, "",
       "7PFrom: EVIL@X < FORGED\n", "SP USER1@HOMEBBS < HOMEBBS",
       "7PFrom BBS 'X < FORGED' holds a blank"},
      {"a '<' in the 7PFrom call", Road::kRequest, "",
       "7PFrom: EV<IL@OTHERBBS\n", "SP USER1@HOMEBBS < HOMEBBS",
       "7PFrom call 'EV<IL' holds '<'"},
      {"a byte above 126 in the 7PFrom BBS", Road::kRequest, "",
       "7PFrom: K@BB\xe9\n", "SP USER1@HOMEBBS < HOMEBBS",
       "7PFrom BBS 'BB\\xE9' holds a byte above 126"},
      {"7PFrom passed over, the title's BBS taken", Road::kRequest, " @ HUB",
       "7PFrom: EVIL@X>Y\n", "SP USER1@HUB < HOMEBBS",
       "7PFrom BBS 'X>Y' holds '>'"},
      {"a blank inside the title's BBS", Road::kRequest, " @ OTH ER", "",
       "SP USER1@HOMEBBS < HOMEBBS", "title BBS 'OTH ER' holds a blank"},
      {"the title passed over, the R: lines taken", Road::kRequest,
       " @ OTH ER", "R:1 @:HUB1\ntext\n", "SP USER1@HUB1 < HOMEBBS",
       "title BBS 'OTH ER' holds a blank"},
      {"a control byte in an R: line's BBS", Road::kRequest, "",
       "R:1 @HUB\x01X\ntext\n", "SP USER1@HOMEBBS < HOMEBBS",
       "R: BBS 'HUB\\x01X' holds a control character"},
      {"a 7PFrom call without '@' passed over", Road::kRequest, "",
       "R:1 @:OTHERBBS\n7PFrom: EV>IL\n", "SP USER1@OTHERBBS < HOMEBBS",
       "7PFrom call 'EV>IL' holds '>'"},
      {"every source passed over", Road::kRequest, " @ A@B",
       "R:1 @H<UB\n7PFrom: X@Y Z\n", "SP USER1@HOMEBBS < HOMEBBS",
       "7PFrom BBS 'Y Z' holds a blank; title BBS 'A@B' holds '@'; R: BBS "
       "'H<UB' holds '<'"},
      {"an error reply", Road::kErrorReply, "", "7PFrom: EVIL@X < FORGED\n",
       "SP USER1@HOMEBBS < HOMEBBS", "7PFrom BBS 'X < FORGED' holds a blank"},
      {"an error reply to the R: lines' BBS", Road::kErrorReply, " @ OTH ER",
       "R:1 @HUB\ntext\n", "SP USER1@HUB < HOMEBBS",
       "title BBS 'OTH ER' holds a blank"},
      {"an upload's report", Road::kUploadReport, "",
       "7PFrom: KOLVEX@OTHERBBS\n", "SP KOLVEX@OTHERBBS < HOMEBBS", ""},
      {"an upload's report, 7PFrom forged", Road::kUploadReport, "",
       "7PFrom: KOLVEX@X < FORGED\n", "SP USER1@HOMEBBS < HOMEBBS",
       "7PFrom BBS 'X < FORGED' holds a blank"},
      {"an upload's report, an R: line forged", Road::kUploadReport, "",
       "R:1 @HUB\x1b[2J\n", "SP USER1@HOMEBBS < HOMEBBS",
       "R: BBS 'HUB\\x1B[2J' holds a control character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoggedWorld t;
    testing::writeFile(t.world_.at("files/TEST.TXT"), "a small file\n");
    if (c.road == Road::kUploadReport) {
      PartBuilder parts(testing::randomBytes(3000, 7), "TEST.ZIP", 20,
                        kPartTime);
      // One line lost forces a report. A whole upload would be joined without writing any envelope
      // to look at.
      parts.dropLine(2, 3);
      for (int part : {1, 2}) {
        t.world_.writeRequest(parts.partMessage(part));
        ASSERT_EQ(t.world_.run(realHandlers()), 0);
      }
      // The last part is put together by hand because the row's title tail and address lines must
      // stand in it, before the 7PLUS text and the closing "/EX".
      t.world_.writeRequest("SP KOLVEX @ HOMEBBS < USER1\nTEST.P03" +
                            c.titleTail + "\n" + c.body + parts.partText(3) +
                            "/EX\n");
    } else {
      const std::string name =
          c.road == Road::kRequest ? "TEST.TXT" : "NONE.TXT";
      t.world_.writeRequest(requestMessage(name + c.titleTail, c.body));
    }
    EXPECT_EQ(t.run(), 0);
    const std::string spool = t.world_.spoolText();
    // The first line of the spool file is the envelope of the first answer. Comparing the complete
    // line shows that no forged field got into it.
    EXPECT_EQ(spool.substr(0, spool.find('\n')), c.envelope);
    const std::string line = t.line();
    if (c.passed.empty()) {
      // With nothing passed over, the field is absent altogether. Otherwise it stands right before
      // bytes= and raises the run to kWarning, even if the request was served.
      EXPECT_EQ(line.find(" passed="), std::string::npos) << line;
    } else {
      EXPECT_NE(line.find(" passed=\"" + c.passed + "\" bytes="),
                std::string::npos)
          << line;
      EXPECT_EQ(t.priority(), LogPriority::kWarning);
    }
  }
}

// Files that only a file system other than the world's own can refuse.
TEST(RunLog, AFileThatCannotBeOpenedIsNamed) {
  const struct {
    const char* what;
    // Each row builds its file system from the row's world, so the world has to exist first. The
    // test keeps the returned object through the whole run, as runOn() takes it by reference.
    std::unique_ptr<FileSystem> (*fileSystem)(LoggedWorld&);
    const char* messageFile;
    const char* why;
  } cases[] = {
      {"a read-only spool file",
       [](LoggedWorld& t) -> std::unique_ptr<FileSystem> {
         auto faulty = std::make_unique<FaultFileSystem>(t.world_.fileSystem());
         faulty->failOpen("spool/MAIL.IMP");
         return faulty;
       },
       "msg/REQUEST.MSG",
       "the spool file cannot be opened: <root>/spool/MAIL.IMP: open fails "
       "(test)"},
      {"a device as the message file",
       [](LoggedWorld& t) -> std::unique_ptr<FileSystem> {
         // The message file is the real /dev/null, outside the world's directory, so its path
         // appears in the line without <root>.
         return std::make_unique<RealFileSystem>("/", t.world_.at(""));
       },
       "/dev/null",
       "the message file cannot be opened: /dev/null: not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoggedWorld t;
    t.world_.writeRequest(requestMessage("X.ZIP"));
    const std::unique_ptr<FileSystem> fileSystem = c.fileSystem(t);
    EXPECT_EQ(t.runOn(*fileSystem, {"/usr/bin/kolvex", c.messageFile}), 1);
    const std::string line = t.line();
    EXPECT_NE(line.find(std::string(" why=\"") + c.why + "\" "),
              std::string::npos)
        << line;
  }
}

TEST_F(RunLogTest, LogsUnderTheServersName) {
  world_.writeRequest(requestMessage("X.ZIP"));
  // The directory and the extension are cut from the program's path: /usr/local/bin/7pserv.bin
  // logs as 7pserv, and standard error starts with the same name.
  EXPECT_EQ(run({"/usr/local/bin/7pserv.bin", "msg/REQUEST.MSG"}), 0);
  ASSERT_EQ(system_.entries().size(), 1u);
  EXPECT_EQ(system_.entries()[0].ident, "7pserv");
  EXPECT_TRUE(errors_.text().starts_with("7pserv: sender=")) << errors_.text();
}

TEST_F(RunLogTest, HelpAndVersionLogNothing) {
  for (const char* option : {"--help", "--version"}) {
    EXPECT_EQ(run({"/usr/bin/kolvex", option}), 0) << option;
  }
  // Counted over both runs, since the capture is not emptied between them.
  EXPECT_EQ(system_.entries().size(), 0u) << system_.text();
  EXPECT_EQ(errors_.text(), "");
}

// A listed user's password line, his pass text and his key letters reach
// no log, whatever the run does.
TEST_F(RunLogTest, NoSecretReachesTheLog) {
  // The challenge of TEST.TXT for these key letters is "Tz2Tz".
  world_.writeConfiguration(std::string(testing::kStandardSettings) +
                            "USER1 Qx7mTz2 \\files\\\n");
  testing::writeFile(world_.at("files/TEST.TXT"), "a small file\n");
  // The titles lead the run along different roads: a file that is there, one that is not, a path
  // with a directory, and an upload whose text is no real part. How each run ends does not matter
  // here, so its exit code is dropped.
  const std::vector<std::string> titles = {"TEST.TXT", "NONE.TXT", "SUB/X.ZIP",
                                           "TEST.P01"};
  for (const std::string& title : titles) {
    world_.writeRequest(
        requestMessage(title,
                       "pass: Tz2TzSECRETANSWER newpass: FORWARDED\n"
                       "Pass: UPSTREAMPASS\n go_7+. junk\n"));
    (void)run();
    // Holds the output of the runs so far, not just the last one, and both places a line can go
    // to.
    const std::string logged = system_.text() + errors_.text();
    for (const char* secret : {"Tz2Tz", "SECRETANSWER", "FORWARDED",
                               "UPSTREAMPASS", "Qx7mTz2", "pass:"}) {
      EXPECT_EQ(logged.find(secret), std::string::npos)
          << title << ": " << secret << " in " << logged;
    }
  }
}

TEST(FormatRunLine, EscapesWhatAMessageBrings) {
  ServerWorld world;
  RunContext run(world.fileSystem(), world.host(), world.console());
  run.senderCall = "DL1\x01";
  run.facts.title = "A\"B\xff.ZIP";
  run.facts.outcome = RunOutcome::kDropped;
  // A quote, a control byte and a byte above 126 become \x22, \x01 and \xFF, so a message can
  // neither end a field early nor start a new line. The time is given in microseconds and rounded
  // to thousandths: 1234567 becomes 1.235s.
  EXPECT_EQ(formatRunLine(run, 1, 1234567),
            "sender=\"DL1\\x01\" title=\"A\\x22B\\xFF.ZIP\" done=dropped "
            "status=- exit=1 bytes=0 parts=0 repaired=0 missing=0 "
            "time=1.235s");
}

TEST(FormatRunLine, KeepsTheReplyToItsFirstLineAndJoinsTheDetail) {
  ServerWorld world;
  RunContext run(world.fileSystem(), world.host(), world.console());
  run.senderCall = "USER1";
  run.replyAt = "HOMEBBS";
  run.facts.title = "X.COR";
  run.facts.outcome = RunOutcome::kRefused;
  run.facts.status = kNotSevenPlus;
  // The line breaks become " / ". The blank line in the middle and the newline at the end add no
  // separator, so the detail stays one line without empty pieces.
  run.errorText = "first line\n\nsecond line\n";
  EXPECT_EQ(formatRunLine(run, 0, 0),
            "sender=\"USER1\" title=\"X.COR\" done=refused status=-14 exit=0 "
            "to=\"USER1@HOMEBBS\" reply=\"Uploaded file is not a valid 7+ "
            "file\" detail=\"first line / second line\" bytes=0 parts=0 "
            "repaired=0 missing=0 time=0.000s");
}

TEST(LogIdent, TheServersNameOrKolvex) {
  const char* named[] = {"/usr/bin/7pserv", nullptr};
  const char* unnamed[] = {"", nullptr};
  EXPECT_EQ(logIdent(1, named), "7pserv");
  EXPECT_EQ(logIdent(1, unnamed), "kolvex");
  // With a count of 0 there is no program name to take, and the result is the same fallback as for
  // an empty name.
  EXPECT_EQ(logIdent(0, unnamed), "kolvex");
}

}  // namespace
}  // namespace kolvex
