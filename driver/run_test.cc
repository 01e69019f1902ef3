/*
 * Runs the server's main routine against a temporary world of files with fake handlers, and checks
 * the small helpers it relies on directly. A case writes the configuration and request, sets the
 * statuses the fakes return, starts the run, and then compares the exit code, the handler calls,
 * the spool text and the state left in the run context. Files and statuses must be set before the
 * run, since nothing is read again afterwards. A handler failure still gives exit code 0, because
 * it is answered by a reply; code 1 is for runs that cannot read their input or open a spool.
 * Uploads pass through up to three handlers in turn, other names through the encoder alone.
 */
#include "driver/run.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "server/run_context.h"
#include "server/spool.h"
#include "testing/server_world.h"

namespace kolvex {
namespace {

using testing::FakeHandlers;
using testing::requestMessage;
using testing::ServerWorld;

// The error reply of a run for \FILES\X.ZIP from USER1 at HOMEBBS.
std::string replyFor(std::string_view detail, std::string_view errorText,
                     std::string_view path = "\\FILES\\X.ZIP") {
  // Some detail texts end in a line feed of their own and some, like "Write Error", do not. One
  // more is added either way, so the number of blank lines before /EX differs between replies.
  return "SP USER1@HOMEBBS < HOMEBBS\nKolvex V3.1 Error\n\n\n"
         "An Error when processing " +
         std::string(path) + " has been detected\n" + std::string(detail) +
         "\n" + std::string(errorText) + "\n/EX\n";
}

TEST(IsUploadExtension, LeadingCharactersOnly) {
  const struct {
    std::string extension;
    bool upload;
  } cases[] = {
      {".P01", true},  {".PFF", true},   {".Pa0", true}, {".P01X", true},
      {".7PL", true},  {".7PLUS", true}, {".C0A", true}, {".COR", true},
      {".CORE", true}, {".P0G", false},  {".P1", false}, {".ERR", false},
      {".ZIP", false}, {".7P", false},   {".CO", false}, {"", false},
      {".p01", false}, {".cor", false},  {"P01", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isUploadExtension(c.extension), c.upload) << c.extension;
  }
}

TEST(ServerName, FileNameCutAtItsFirstDot) {
  EXPECT_EQ(serverNameFrom("/usr/bin/kolvex"), "kolvex");
  EXPECT_EQ(serverNameFrom("C:\\BBS\\KOLVEX.EXE"), "KOLVEX");
  // Both separators count within one path and the last one wins. The cut is at the first dot, so
  // 7P.SRV.EXE gives 7P and not 7P.SRV.
  EXPECT_EQ(serverNameFrom("C:\\BBS/7P.SRV.EXE"), "7P");
  EXPECT_EQ(serverNameFrom("kolvex"), "kolvex");
  EXPECT_EQ(serverNameFrom(""), "");
}

// The rule is (free - 5000) / 2, held between 512 and the maximum: 21000 gives 8000, and 6024
// gives exactly 512. At 3000 the difference is -2000, so the sum has to stay signed; wrapped to
// unsigned, it would end at the maximum instead.
TEST(IoBufferSize, HalfTheMemoryAboveTheReserveWithinBounds) {
  // Far above the 16 bits and the 8192 bytes of old.
  EXPECT_EQ(ioBufferSizeFor(1 << 30), kMaxIoBufferSize);
  EXPECT_EQ(ioBufferSizeFor(5000 + 2 * int64_t{kMaxIoBufferSize}),
            kMaxIoBufferSize);
  EXPECT_EQ(ioBufferSizeFor(5000 + 2 * 50000), 50000u);
  EXPECT_EQ(ioBufferSizeFor(21000), 8000u);
  EXPECT_EQ(ioBufferSizeFor(5000 + 2 * 512), 512u);
  EXPECT_EQ(ioBufferSizeFor(3000), 512u);
  EXPECT_EQ(ioBufferSizeFor(-1), 512u);
}

TEST(Run, WrongArgumentCountPrintsTheBanner) {
  // The program name must be followed by exactly one argument; none and two are both turned away.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"kolvex"},
        std::vector<std::string>{"kolvex", "a", "b"}}) {
    ServerWorld world;
    FakeHandlers fake;
    // Taken after the world is set up, so that comparing the trees shows only what the run itself
    // changed.
    const std::string before = world.tree();
    EXPECT_EQ(world.runWith(arguments, fake.handlers()), 1);
    EXPECT_EQ(world.console().text(), kUsageBanner);
    EXPECT_EQ(world.tree(), before);
  }
}

// These failures leave no way to answer the sender, so the exit code is the only sign: the console
// stays empty, no handler runs and the file tree is unchanged.
TEST(Run, ExitCodeOneWritesNothing) {
  const struct {
    std::string what;
    void (*setUp)(ServerWorld&);
  } cases[] = {
      {"no request message", [](ServerWorld&) {}},
      {"request message is a directory",
       [](ServerWorld& w) { testing::makeDirectory(w.at("msg/REQUEST.MSG")); }},
      {"no kolvex.cfg",
       [](ServerWorld& w) {
         // The request must be valid here, or the run would end with 1 for the lack of it and the
         // case would prove nothing about the configuration.
         w.writeRequest(requestMessage("X.ZIP"));
         std::remove(w.at("kolvex.cfg").c_str());
       }},
      {"kolvex.cfg is a directory",
       [](ServerWorld& w) {
         w.writeRequest(requestMessage("X.ZIP"));
         std::remove(w.at("kolvex.cfg").c_str());
         testing::makeDirectory(w.at("kolvex.cfg"));
       }},
      {"no spool directory",
       [](ServerWorld& w) {
         w.writeRequest(requestMessage("X.ZIP"));
         // On POSIX systems std::remove takes away a directory only while it is empty, and its
         // result is not checked here. Anything put into the spool before this call would void the
         // case.
         std::remove(w.at("spool").c_str());
       }},
      {"queue full and no spool directory",
       [](ServerWorld& w) {
         w.writeRequest(requestMessage("X.ZIP @ OTHERBBS"));
         // The spool file lies in \out\, which this case does not create, so even the queue-full
         // reply has nowhere to go and the exit code is 1.
         w.writeConfiguration(
             "1\n9424\n4092\n\\out\\MAIL.IMP\n\\files\\\nHOMEBBS\n\\store\\\n"
             "-1\nSYSOP\n");
       }},
  };
  for (const auto& c : cases) {
    ServerWorld world;
    c.setUp(world);
    const std::string before = world.tree();
    FakeHandlers fake;
    EXPECT_EQ(world.run(fake.handlers()), 1) << c.what;
    EXPECT_EQ(fake.callNames(), "") << c.what;
    EXPECT_EQ(world.tree(), before) << c.what;
    EXPECT_EQ(world.console().text(), "") << c.what;
    // The message file must be released on each of these early exits, not just at the end of a
    // full run.
    EXPECT_EQ(world.lastRun().input, nullptr) << c.what;
  }
}

TEST(Run, TwoDotsInTheTitleEndTheRunWithoutATrace) {
  for (const std::string title : {"..\\SECRET.TXT", "A.ZIP..", "x..y.p01"}) {
    ServerWorld world;
    world.writeRequest(requestMessage(title));
    // A missing configuration alone would give exit code 1. Getting 0 without it shows that the
    // title is tested before the configuration is opened.
    std::remove(world.at("kolvex.cfg").c_str());
    const std::string before = world.tree();
    FakeHandlers fake;
    EXPECT_EQ(world.run(fake.handlers()), 0) << title;
    EXPECT_EQ(fake.callNames(), "") << title;
    EXPECT_EQ(world.tree(), before) << title;
    EXPECT_EQ(world.console().text(), "") << title;
  }
}

TEST(Run, ARequestGoesToTheEncoder) {
  ServerWorld world;
  // The "file:" prefix and the blank after it are dropped, and the rest is put in upper case, so
  // the encoder gets \FILES\X.ZIP.
  world.writeRequest(requestMessage("file: x.zip", "text\n"));
  FakeHandlers fake;
  fake.spoolText = "SP USER1@HOMEBBS < HOMEBBS\npart\n/EX\n";
  EXPECT_EQ(world.run(fake.handlers()), 0);
  ASSERT_EQ(fake.callNames(), "encodeFile");
  const testing::HandlerCall& call = fake.calls()[0];
  EXPECT_EQ(call.path, "\\FILES\\X.ZIP");
  // The run has already read the header by now, yet the handler must find the message at its
  // start.
  EXPECT_EQ(call.inputPosition, 0);
  EXPECT_TRUE(call.spoolOpen);
  EXPECT_EQ(call.errorText, "");
  // The spool holds the handler's text alone; a successful run adds nothing before or after it.
  EXPECT_EQ(world.spoolText(), fake.spoolText);
  EXPECT_EQ(world.lastRun().requestPath, "\\FILES\\X.ZIP");
  EXPECT_EQ(world.lastRun().serverName, "kolvex");
  EXPECT_EQ(world.lastRun().input, nullptr);
  EXPECT_EQ(world.lastRun().spool, nullptr);
  // Testing the target directory must not leave a file behind in it.
  EXPECT_EQ(testing::listNames(world.at("files")), "");
}

// The fakes report success by default, so an upload goes through all three steps. The choice rests
// on the name after the address is cut off: NEW.ZIP @ HUB is looked up as NEW.ZIP.
TEST(Run, TheExtensionPicksTheHandler) {
  const std::string upload = "storeUpload checkComplete joinUpload";
  const struct {
    std::string title;
    std::string path;
    std::string calls;
  } cases[] = {
      {"x.p0g", "\\FILES\\X.P0G", "encodeFile"},
      {"X.ERR", "\\FILES\\X.ERR", "encodeFile"},
      {"X", "\\FILES\\X", "encodeFile"},
      {"x.p0a", "\\FILES\\X.P0A", upload},
      {"X.P01X", "\\FILES\\X.P01X", upload},
      {"X.7PLUS", "\\FILES\\X.7PLUS", upload},
      {"x.c1f", "\\FILES\\X.C1F", upload},
      {"x.cor", "\\FILES\\X.COR", upload},
      {"NEW.ZIP @ HUB", "\\FILES\\NEW.ZIP", "encodeFile"},
  };
  for (const auto& c : cases) {
    ServerWorld world;
    world.writeRequest(requestMessage(c.title));
    FakeHandlers fake;
    EXPECT_EQ(world.run(fake.handlers()), 0) << c.title;
    EXPECT_EQ(fake.callNames(), c.calls) << c.title;
    EXPECT_EQ(world.lastRun().requestPath, c.path) << c.title;
  }
}

// The spool is already open when a handler is called, so a run that wrote nothing must not leave
// an empty file for the BBS to pick up.
TEST(Run, ARunThatWritesNothingLeavesNoSpoolFile) {
  for (const std::string title : {"X.ZIP", "X.P01"}) {
    ServerWorld world;
    world.writeRequest(requestMessage(title));
    FakeHandlers fake;
    // Has no effect on X.ZIP. For X.P01 it ends the run after checkComplete, without a reply.
    fake.completeStatus = kPartsMissing;
    EXPECT_EQ(world.run(fake.handlers()), 0) << title;
    EXPECT_FALSE(world.spoolExists()) << title;
  }
}

TEST(Run, EveryFailingStatusGetsItsReply) {
  // Status -8 is absent because it gets no reply (see the upload cases below), and
  // kInternalFailure because its reply goes to the sysop.
  for (const StatusCode status :
       {-1, -2, -3, -4, -5, -6, -9, -10, -12, -13, -14, -25, -26, -100}) {
    ServerWorld world;
    world.writeRequest(requestMessage("X.ZIP"));
    FakeHandlers fake;
    fake.encodeStatus = status;
    fake.errorText = "why\n";
    EXPECT_EQ(world.run(fake.handlers()), 0) << status;
    // A full queue is the one status whose reply does not name the path.
    const std::string path =
        status == kQueueFull ? "your request" : "\\FILES\\X.ZIP";
    EXPECT_EQ(world.spoolText(), replyFor(detailText(status), "why\n", path))
        << status;
  }
}

// The 7PFrom: line would send an ordinary error to USER2@OTHERBBS. An internal failure overrides
// it, while the handler's error text is still passed on.
TEST(Run, InternalFailureIsRepliedToTheSysop) {
  ServerWorld world;
  world.writeRequest(requestMessage("X.ZIP", "7PFrom: USER2@OTHERBBS\n"));
  FakeHandlers fake;
  fake.encodeStatus = kInternalFailure;
  fake.errorText = "broken\n";
  EXPECT_EQ(world.run(fake.handlers()), 0);
  EXPECT_EQ(world.spoolText(),
            "SP SYSOP@HOMEBBS < HOMEBBS\nKolvex V3.1 Error\n\n\n"
            "An Error when processing \\FILES\\X.ZIP has been detected\n"
            "General failure \n\nbroken\n\n/EX\n");
}

// Each step runs only if the one before returned 0. A store status of -4 therefore leaves one
// call, and a complete status of -8 stops before the join, silently, since an upload with parts
// still to come is no error. A failing join is answered although the first two steps succeeded.
TEST(Run, UploadsAreStoredCheckedAndJoined) {
  const struct {
    StatusCode store, complete, join;
    std::string calls;
    std::string reply;  // the detail of the reply; "-" for none
  } cases[] = {
      {0, 0, 0, "storeUpload checkComplete joinUpload", "-"},
      {0, -8, 0, "storeUpload checkComplete", "-"},
      {-4, 0, 0, "storeUpload", "Write Error"},
      {-14, 0, 0, "storeUpload",
       "Uploaded file is not a valid 7+ file\nThe file was discarded\n"},
      {0, -9, 0, "storeUpload checkComplete", "No start in 7+ file found\n"},
      {0, 0, -26, "storeUpload checkComplete joinUpload",
       "File exist. Renamed it with extention .002\n"},
  };
  for (const auto& c : cases) {
    ServerWorld world;
    world.writeRequest(requestMessage("up\\name.p01", " go_7+. ...\n"));
    // Without this directory the path test would refuse the upload before storeUpload is called.
    testing::makeDirectory(world.at("files/up"));
    FakeHandlers fake;
    fake.storeStatus = c.store;
    fake.completeStatus = c.complete;
    fake.joinStatus = c.join;
    EXPECT_EQ(world.run(fake.handlers()), 0) << c.calls;
    EXPECT_EQ(fake.callNames(), c.calls);
    // All steps must get the same full path, as they work on the same upload.
    for (const testing::HandlerCall& call : fake.calls()) {
      EXPECT_EQ(call.path, "\\FILES\\UP\\NAME.P01") << call.name;
    }
    EXPECT_EQ(world.lastRun().titleDir, "\\UP\\");
    EXPECT_EQ(
        world.spoolText(),
        c.reply == "-" ? "" : replyFor(c.reply, "", "\\FILES\\UP\\NAME.P01"))
        << c.calls;
  }
}

TEST(Run, ThePathTestProvesTheTargetDirectory) {
  // An empty list of calls means the path was refused, and only then is the path compared, through
  // the reply. The file directory and the title are simply joined, so C:\X.ZIP becomes
  // \FILESC:\X.ZIP, and a forward slash in the title is kept as sent.
  const struct {
    std::string title;
    bool makeSub;
    std::string calls;
    std::string path;
  } cases[] = {
      {"SUB\\X.ZIP", false, "", "\\FILES\\SUB\\X.ZIP"},
      {"SUB/X.P0A", false, "", "\\FILES\\SUB/X.P0A"},
      {"SUB\\X.ZIP", true, "encodeFile", ""},
      {"SUB/X.P0A", true, "storeUpload checkComplete joinUpload", ""},
      {"C:\\X.ZIP", false, "", "\\FILESC:\\X.ZIP"},
      // Without a separator the name would stand beside the file directory.
      {"C:X.ZIP", false, "", "\\FILESC:X.ZIP"},
      {"C:X.P01", true, "", "\\FILESC:X.P01"},
  };
  for (const auto& c : cases) {
    ServerWorld world;
    if (c.makeSub) testing::makeDirectory(world.at("files/sub"));
    world.writeRequest(requestMessage(c.title));
    FakeHandlers fake;
    EXPECT_EQ(world.run(fake.handlers()), 0) << c.title;
    EXPECT_EQ(fake.callNames(), c.calls) << c.title;
    if (c.calls.empty()) {
      EXPECT_EQ(world.spoolText(), replyFor("Not a valid path\n", "", c.path))
          << c.title;
    }
    // Checked for accepted and refused names alike: no file with this ending may remain anywhere
    // in the tree.
    EXPECT_EQ(world.tree().find(".$$$"), std::string::npos) << c.title;
  }
}

}  // namespace
}  // namespace kolvex
