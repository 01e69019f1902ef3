// Whole runs where the configuration, the sender's access and the spool
// queue decide what happens.
#include <gtest/gtest.h>

#include <random>

#include "driver/run.h"
#include "server/run_context.h"
#include "server/spool.h"
#include "testing/server_world.h"

namespace kolvex {
namespace {

using testing::FakeHandlers;
using testing::requestMessage;
using testing::ServerWorld;

// Builds the nine lines of a configuration: messages per spool first, spool file fourth, file
// directory fifth, storage directory seventh, queue limit eighth. The parameters stand in another
// order than the lines, so check the position when adding one. The numbers in replies such as
// "Setting 7 holds a '.'" match these line positions.
std::string settings(std::string_view messagesPerSpool,
                     std::string_view queueLimit,
                     std::string_view storage = "\\store\\",
                     std::string_view files = "\\files\\",
                     std::string_view spool = "\\spool\\MAIL.IMP") {
  return std::string(messagesPerSpool) + "\n9424\n4092\n" + std::string(spool) +
         "\n" + std::string(files) + "\nHOMEBBS\n" + std::string(storage) +
         "\n" + std::string(queueLimit) + "\nSYSOP\n";
}

// A full queue is answered to the BBS the request was addressed to, and the text says "your
// request" in place of a path.
constexpr char kQueueFullReply[] =
    "SP USER1@OTHERBBS < HOMEBBS\nKolvex V3.1 Error\n\n\n"
    "An Error when processing your request has been detected\n"
    "Output Queue has been filled up\n\nPlease retry some other time\n\n"
    "73 de KOLVEX V3.1\n\n\n/EX\n";

// With one message per spool and a limit of 3, two overflow files make the next number 3, which is
// refused; with one file the next is 2 and the encoder runs. Uploads pass even at the limit, while
// X.ERR counts as a request and is refused.
TEST(RunQueue, AFullQueueRefusesRequestsButTakesUploads) {
  const struct {
    std::string title;
    int present;  // overflow files 1 to `present` exist
    std::string calls;
    bool refused;
  } cases[] = {
      {"X.ZIP @ OTHERBBS", 2, "", true},
      {"X.ZIP @ OTHERBBS", 1, "encodeFile", false},
      {"X @ OTHERBBS", 2, "", true},
      {"X.ERR @ OTHERBBS", 2, "", true},
      {"NAME.P01 @ OTHERBBS", 2, "storeUpload checkComplete", false},
      {"NAME.COR @ OTHERBBS", 2, "storeUpload checkComplete", false},
      // Replies to the own BBS are never split, so never refused.
      {"X.ZIP", 2, "encodeFile", false},
  };
  for (const auto& c : cases) {
    ServerWorld world;
    world.writeConfiguration(settings("1", "3"));
    // Overflow files count from 1. They must exist before the run, which derives the next spool
    // number from them.
    for (int n = 1; n <= c.present; ++n) {
      testing::writeFile(world.at(overflowName("spool/MAIL.IMP", n)), "x");
    }
    world.writeRequest(requestMessage(c.title));
    FakeHandlers fake;
    // Ends an upload after checkComplete with no reply, so the accepted uploads leave the spool
    // text empty just like the accepted requests.
    fake.completeStatus = kPartsMissing;
    EXPECT_EQ(world.run(fake.handlers()), 0) << c.title;
    EXPECT_EQ(fake.callNames(), c.calls) << c.title;
    EXPECT_EQ(world.spoolText(), c.refused ? kQueueFullReply : "") << c.title;
  }
}

// MAIL.001 and MAIL.002 exist, so a split reply gets number 3, and the limit of 0 does not hold it
// back. A reply that stays at HOMEBBS has both values at 0, whether the address comes from the
// title, from a 7PFrom: line or from neither.
TEST(RunQueue, SpoolNumberAndMessagesPerSpoolAsTheHandlerSeesThem) {
  const struct {
    std::string title;
    std::string body;
    int16_t messagesPerSpool;
    int32_t spoolNumber;
  } cases[] = {
      {"X.ZIP @ OTHERBBS", "", 5, 3},
      {"X.ZIP @ HOMEBBS", "", 0, 0},
      {"X.ZIP", "", 0, 0},
      {"X.ZIP", "7PFrom: USER2@OTHERBBS\n", 5, 3},
      {"X.ZIP", "7PFrom: USER2@HOMEBBS\n", 0, 0},
      // An unproven listed sender replying to himself is split as anyone.
      {"X.ZIP @ USER1", "", 5, 3},
      {"X.ZIP @ USER1", "pass: cbca\n", 0, 0},
  };
  for (const auto& c : cases) {
    ServerWorld world;
    // The user line goes straight after the nine settings, so USER1 is listed with the key "abc".
    // Only the last case answers the challenge and so escapes the split.
    world.writeConfiguration(settings("5", "0") + "USER1 abc\n");
    testing::writeFile(world.at("spool/MAIL.001"), "x");
    testing::writeFile(world.at("spool/MAIL.002"), "x");
    world.writeRequest(requestMessage(c.title, c.body));
    FakeHandlers fake;
    EXPECT_EQ(world.run(fake.handlers()), 0) << c.title;
    EXPECT_EQ(world.lastRun().messagesPerSpool, c.messagesPerSpool)
        << c.title << c.body;
    EXPECT_EQ(world.lastRun().spoolNumber, c.spoolNumber) << c.title << c.body;
  }
}

// Each faulty directory is named in one reply, in ascending order of setting, and no handler runs.
// The reply goes to SYSOP@HOMEBBS although the message asks for answers to USER2@OTHERBBS. The dot
// in the file name MAIL.IMP is no fault; only the directory part counts.
TEST(RunSettings, ADirectorySettingWithADotGoesToTheSysop) {
  const struct {
    std::string storage, files, spool;
    std::string spoolFile;    // where the reply lands
    std::string requestPath;  // as the reply names it
    std::string errorText;
  } cases[] = {
      {"\\st.ore\\", "\\files\\", "\\spool\\MAIL.IMP", "spool/MAIL.IMP",
       "\\FILES\\X.ZIP", "Setting 7 holds a '.'\n"},
      {"\\store\\", "\\fi.les\\sub\\", "\\spool\\MAIL.IMP", "spool/MAIL.IMP",
       "\\FI.LES\\SUB\\X.ZIP", "Setting 5 holds a '.'\n"},
      {"\\store\\", "\\files\\", "\\sp.ool\\MAIL.IMP", "sp.ool/MAIL.IMP",
       "\\FILES\\X.ZIP", "Setting 4 holds a '.'\n"},
      {".\\store\\", "\\fi.les\\x\\", "\\sp.ool\\MAIL.IMP", "sp.ool/MAIL.IMP",
       "\\FI.LES\\X\\X.ZIP",
       "Setting 4 holds a '.'\nSetting 5 holds a '.'\n"
       "Setting 7 holds a '.'\n"},
  };
  for (const auto& c : cases) {
    ServerWorld world;
    // A spool directory with a dot is reported but still used for the reply, so it has to exist; a
    // run without its spool directory ends with exit code 1.
    testing::makeDirectory(world.at("sp.ool"));
    world.writeConfiguration(settings("1", "0", c.storage, c.files, c.spool));
    world.writeRequest(requestMessage("X.ZIP", "7PFrom: USER2@OTHERBBS\n"));
    FakeHandlers fake;
    EXPECT_EQ(world.run(fake.handlers()), 0) << c.errorText;
    EXPECT_EQ(fake.callNames(), "") << c.errorText;
    EXPECT_EQ(testing::readFile(world.at(c.spoolFile)),
              "SP SYSOP@HOMEBBS < HOMEBBS\nKolvex V3.1 Error\n\n\n"
              "An Error when processing " +
                  c.requestPath + " has been detected\nGeneral failure \n\n" +
                  c.errorText + "\n/EX\n")
        << c.errorText;
  }
}

// USER1 asks for \X.ZIP: with the key letters "abc" the challenge is
// "cbca" (X, Z, I and P at (letter - 'A') mod 3).
TEST(RunAccess, AFittingPasswordGivesTheLevelAndTheUserDirectory) {
  const struct {
    std::string what;
    std::string userLine;
    std::string body;
    std::string path;  // the request path the encoder gets
    int16_t level;
    char replyType;
  } cases[] = {
      {"no directory", "USER1 abc\n", "Type: bulletin\npass: cbca\n", "\\X.ZIP",
       1, 'B'},
      {"directory", "USER1 abc \\users\\u1\\\n", "Type: bulletin\npass: cbca\n",
       "\\USERS\\U1\\X.ZIP", 2, 'P'},
      {"wrong answer", "USER1 abc \\users\\u1\\\n",
       "Type: bulletin\npass: abca\n", "\\FILES\\X.ZIP", 0, 'P'},
      {"no password line", "USER1 abc\n", "Type: bulletin\n", "\\FILES\\X.ZIP",
       0, 'P'},
      {"not listed", "USER9 abc\n", "Type: bulletin\npass: cbca\n",
       "\\FILES\\X.ZIP", 0, 'P'},
      {"empty type", "USER1 abc\n", "Type:\npass: cbca\n", "\\X.ZIP", 1, 'P'},
  };
  for (const auto& c : cases) {
    ServerWorld world;
    // The target directory is tested before the encoder is called, so the user's own directory
    // must be there or the second case would end in a path error.
    testing::makeDirectory(world.at("users/u1"));
    world.writeConfiguration(std::string(testing::kStandardSettings) +
                             "# users\n" + c.userLine);
    world.writeRequest(requestMessage("X.ZIP", c.body));
    FakeHandlers fake;
    // The fake writes no spool text of its own here. A failing status forces an error reply, whose
    // envelope shows the type letter.
    fake.encodeStatus = kFileNotFound;
    EXPECT_EQ(world.run(fake.handlers()), 0) << c.what;
    // Must be an ASSERT, because the next lines read the first call and there would be none after
    // a refusal.
    ASSERT_EQ(fake.callNames(), "encodeFile") << c.what;
    EXPECT_EQ(fake.calls()[0].path, c.path) << c.what;
    EXPECT_EQ(fake.calls()[0].inputPosition, 0) << c.what;
    EXPECT_EQ(world.lastRun().accessLevel, c.level) << c.what;
    // The envelope never carries a NUL type letter.
    const std::string expected = std::string("S") + c.replyType + " USER1@";
    // Compares just the start of the envelope, for example the nine characters of "SB USER1@", so
    // the BBS and the error text do not matter.
    EXPECT_EQ(world.spoolText().substr(0, expected.size()), expected) << c.what;
  }
}

// A user without a directory of his own is served from the top of the
// drive, so a name with a drive is his to ask for; with a file directory it
// is refused (see Run.ThePathTestProvesTheTargetDirectory).
TEST(RunAccess, AUserWithoutDirectoryMayNameADrive) {
  ServerWorld world;
  world.writeConfiguration(std::string(testing::kStandardSettings) +
                           "USER1 abc\n");
  // C, X, Z, I and P at (letter - 'A') mod 3 of "abc".
  world.writeRequest(requestMessage("C:X.ZIP", "pass: ccbca\n"));
  FakeHandlers fake;
  EXPECT_EQ(world.run(fake.handlers()), 0);
  ASSERT_EQ(fake.callNames(), "encodeFile");
  // The name arrives as sent. A plain X.ZIP from the same kind of user gets a leading backslash,
  // as the case without a directory above shows, but a name with a drive does not.
  EXPECT_EQ(fake.calls()[0].path, "C:X.ZIP");
}

// The header length covers the first line and the title with one character for each line end: 18 +
// 6 = 24, also when the lines end in CR LF. The buffer is half the memory above 5000, so 21000
// gives 8000, and 3000 falls to the minimum. The part size shrinks with the body: 65 bytes cost
// 372 (8370 to 7998), and 13 times as many cost 4836 (8370 to 3534).
TEST(RunSizes, WhatTheHandlerIsGiven) {
  const struct {
    std::string message;
    int64_t freeMemory;
    int16_t headerLength;
    int32_t partSize;
    uint32_t ioBufferSize;
  } cases[] = {
      {"SP KOLVEX < USER1\nX.ZIP\n", 1 << 20, 24, 8370, kMaxIoBufferSize},
      {"SP KOLVEX < USER1\r\nX.ZIP\r\n", 1 << 20, 24, 8370, kMaxIoBufferSize},
      {"SP KOLVEX < USER1\nX.ZIP\n" + std::string(65, 'b'), 21000, 24, 7998,
       8000},
      {"SP KOLVEX < USER1\nX.ZIP\n" + std::string(13 * 65, 'b'), 3000, 24, 3534,
       kMinIoBufferSize},
  };
  for (const auto& c : cases) {
    ServerWorld world;
    world.setFreeMemory(c.freeMemory);
    world.writeRequest(c.message);
    FakeHandlers fake;
    EXPECT_EQ(world.run(fake.handlers()), 0);
    EXPECT_EQ(world.lastRun().headerLength, c.headerLength) << c.message;
    EXPECT_EQ(world.lastRun().partSize, c.partSize) << c.message;
    EXPECT_EQ(world.lastRun().ioBufferSize, c.ioBufferSize) << c.message;
  }
}

TEST(RunInput, LinesOfAnyLengthAndAnyBytesDoNoHarm) {
  // The fixed seed gives the same messages on each run, so a reported round can be repeated.
  // Adding or removing a draw changes all messages after it.
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    std::string message;
    // Lengths run from 0 to 2999, so an empty message is allowed too.
    const size_t length = random() % 3000;
    for (size_t i = 0; i < length; ++i) {
      // Mostly printable, with line ends, NULs, '@', ':' and high bytes.
      const unsigned pick = random() % 16;
      // Picks 0 to 4 give the special bytes, and the other 11 of 16 give a printable character
      // from 32 to 126. High bytes cover 0x80 to 0xFF.
      message.push_back(pick == 0   ? '\n'
                        : pick == 1 ? '\0'
                        : pick == 2 ? '@'
                        : pick == 3 ? static_cast<char>(0x80 + random() % 128)
                        : pick == 4 ? ':'
                                    : static_cast<char>(' ' + random() % 95));
    }
    ServerWorld world;
    world.writeRequest(message);
    // Valid settings come first so that the run gets past them; the random bytes then stand where
    // the user lines are read.
    world.writeConfiguration(std::string(testing::kStandardSettings) +
                             message.substr(0, 500));
    FakeHandlers fake;
    const int code = world.run(fake.handlers());
    const RunContext& run = world.lastRun();
    // A first line that names no sender fit for an envelope is dropped.
    const bool dropped = run.facts.outcome == RunOutcome::kDropped;
    // Exit code 1 is accepted only for a dropped message. Any other input, however broken, has to
    // end with 0.
    EXPECT_TRUE(code == 0 || (code == 1 && dropped)) << round;
    if (dropped) {
      EXPECT_FALSE(world.spoolExists()) << round;
    }
    // These limits hold for dropped runs as well. The reply address is taken from the message, so
    // a NUL in it could otherwise reach the spool.
    EXPECT_LE(run.senderCall.size(), 29u);
    EXPECT_LE(run.replyTo.size(), 29u);
    EXPECT_EQ(run.replyAt.find('\0'), std::string::npos);
    EXPECT_EQ(world.spoolText().find('\0'), std::string::npos) << round;
  }
}

// The title has 204 characters, and the cut at 79 takes the extension with it. The leading
// backslash is added after the cut, so the name is 80 long. The header length counts the 79 kept
// characters, not the 204 sent.
TEST(RunInput, AVeryLongTitleIsCutAt79Characters) {
  ServerWorld world;
  world.writeRequest(requestMessage(std::string(200, 'A') + ".ZIP"));
  FakeHandlers fake;
  EXPECT_EQ(world.run(fake.handlers()), 0);
  EXPECT_EQ(world.lastRun().requestedName, "\\" + std::string(79, 'A'));
  EXPECT_EQ(world.lastRun().headerLength, 28 + 79);
}

}  // namespace
}  // namespace kolvex
