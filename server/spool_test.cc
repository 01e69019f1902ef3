/*
 * Tests the spool functions against real files in a temporary world. Most tests use the SpoolTest
 * fixture, which holds a run with its spool stream open, call a function and compare the whole
 * spool file with the expected text. Tests that need a failing disk put a FaultFileSystem between
 * the run and the files.
 */
#include "server/spool.h"

#include <gtest/gtest.h>

#include "platform/fault_file_system.h"
#include "server/run_context.h"
#include "testing/test_run.h"

namespace kolvex {
namespace {

using testing::fileExists;
using testing::listNames;
using testing::writeFile;

// Covers the padding to three digits, a number that needs four, a path without a dot, and paths
// where a number or a second dot is dropped by the cut.
TEST(OverflowName, CutAtTheFirstDotThenTheNumber) {
  const struct {
    std::string spoolPath;
    int32_t number;
    std::string expected;
  } cases[] = {
      {"D:\\IN\\MAIL.IMP", 1, "D:\\IN\\MAIL.001"},
      {"D:\\IN\\MAIL.IMP", 2, "D:\\IN\\MAIL.002"},
      {"D:\\IN\\MAIL.IMP", 999, "D:\\IN\\MAIL.999"},
      {"D:\\IN\\MAIL.IMP", 1000, "D:\\IN\\MAIL.1000"},
      {"\\spool\\MAIL", 7, "\\spool\\MAIL.007"},
      {"\\spool\\MAIL.001", 2, "\\spool\\MAIL.002"},
      {"A.B.C", 5, "A.005"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(overflowName(c.spoolPath, c.number), c.expected)
        << c.spoolPath << " " << c.number;
  }
}

// The statuses are plain numbers, so a changed constant shows up here. Renamed files begin at -25
// with .001, and -1024 gives 1024 - 24 = 1000; -24 itself is still outside that range and has no
// text.
TEST(DetailText, EveryStatusOfTheTable) {
  const struct {
    StatusCode status;
    std::string expected;
  } cases[] = {
      {-2, "File not found"},
      {-3, "File to big"},
      {-4, "Write Error"},
      {-6, "Bit 8 has been stripped of. Please fix it\n"},
      {-7, "General failure \n"},
      {-9, "No start in 7+ file found\n"},
      {-10, "Not a valid path\n"},
      {-12, "Some part contain's not right part\n"},
      {-13,
       "Output Queue has been filled up\n\nPlease retry some other time\n\n"
       "73 de KOLVEX V3.1\n"},
      {-14, "Uploaded file is not a valid 7+ file\nThe file was discarded\n"},
      {-25, "File exist. Renamed it with extention .001\n"},
      {-26, "File exist. Renamed it with extention .002\n"},
      {-1024, "File exist. Renamed it with extention .1000\n"},
      {-1, ""},
      {-5, ""},
      {-8, ""},
      {-11, ""},
      {-24, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detailText(c.status), c.expected) << c.status;
  }
}

class SpoolTest : public ::testing::Test {
 protected:
  // replyTo and senderCall differ on purpose, so that a reply sent to the wrong one of them is
  // noticed.
  void SetUp() override {
    run_ = world_.makeRun();
    run_->replyAt = "OTHERBBS";
    run_->replyTo = "USER2";  // the error reply goes to senderCall anyway
  }

  // The error reply for `status` as the spool file holds it afterwards.
  std::string reply(StatusCode status) {
    sendErrorReply(*run_, status);
    return world_.spoolText(*run_);
  }

  // Members are destroyed in reverse order: the run, with its open stream and its references, goes
  // before the world it was made from.
  testing::TestWorld world_;
  std::unique_ptr<RunContext> run_;
};

// Two blank lines follow the title, because kErrorTitle ends with one and the next text starts
// with a line end. The detail has no line end of its own here and gets it from sendErrorReply.
TEST_F(SpoolTest, FileNotFoundReplyLineForLine) {
  run_->requestPath = "C:\\FILES\\X.ZIP";
  run_->errorText = "C:\\FILES\\X.ZIP Does not exist\n";
  EXPECT_EQ(reply(kFileNotFound),
            "SP USER1@OTHERBBS < HOMEBBS\n"
            "Kolvex V3.1 Error\n"
            "\n"
            "\n"
            "An Error when processing C:\\FILES\\X.ZIP has been detected\n"
            "File not found\n"
            "C:\\FILES\\X.ZIP Does not exist\n"
            "\n"
            "/EX\n");
}

// Both address parts change for this status: sysopCall replaces the sender and ownBbs replaces
// replyAt. The detail ends its own line, so a blank line comes before the error text.
TEST_F(SpoolTest, InternalFailureGoesToTheSysopAtTheOwnBbs) {
  run_->requestPath = "\\FILES\\X.COR";
  run_->errorText = "detail\n";
  EXPECT_EQ(reply(kInternalFailure),
            "SP SYSOP@HOMEBBS < HOMEBBS\nKolvex V3.1 Error\n\n\n"
            "An Error when processing \\FILES\\X.COR has been detected\n"
            "General failure \n\ndetail\n\n/EX\n");
}

// requestPath is set but must not appear in the reply. The empty errorText leaves two blank lines
// before the end line.
TEST_F(SpoolTest, QueueFullNamesYourRequest) {
  run_->requestPath = "\\FILES\\X.ZIP";
  EXPECT_EQ(reply(kQueueFull),
            "SP USER1@OTHERBBS < HOMEBBS\nKolvex V3.1 Error\n\n\n"
            "An Error when processing your request has been detected\n"
            "Output Queue has been filled up\n\nPlease retry some other "
            "time\n\n73 de KOLVEX V3.1\n\n\n/EX\n");
}

// The reply type is the second letter of the envelope, so 'B' gives SB.
TEST_F(SpoolTest, RenamedFileReplies) {
  run_->requestPath = "\\FILES\\X.P01";
  run_->replyType = 'B';
  EXPECT_EQ(reply(-26),
            "SB USER1@OTHERBBS < HOMEBBS\nKolvex V3.1 Error\n\n\n"
            "An Error when processing \\FILES\\X.P01 has been detected\n"
            "File exist. Renamed it with extention .002\n\n\n/EX\n");
}

// The envelope of the handler uses replyTo, USER2, and the error reply uses senderCall, USER1.
// What was written before stays in front of the reply.
TEST_F(SpoolTest, ReplyFollowsWhatTheHandlerWrote) {
  run_->requestPath = "\\FILES\\X.ZIP";
  writeEnvelope(*run_);
  run_->spool->write("part\n/EX\n");
  EXPECT_EQ(reply(kWriteError),
            "SP USER2@OTHERBBS < HOMEBBS\npart\n/EX\n"
            "SP USER1@OTHERBBS < HOMEBBS\nKolvex V3.1 Error\n\n\n"
            "An Error when processing \\FILES\\X.ZIP has been detected\n"
            "Write Error\n\n/EX\n");
}

// The queue counts as full when the free number reaches the limit, even though that file does not
// exist yet: with limit 3 and two files, number 3 is free and the queue is full. Nine files still
// give 4, as the search stops one past the limit. Limit 0 neither stops the search nor fills the
// queue.
TEST_F(SpoolTest, OverflowSearchAndQueueTest) {
  const struct {
    int16_t queueLimit;
    int present;  // overflow files 1 to `present` exist
    int32_t expected;
    bool full;
  } cases[] = {
      {3, 2, 3, true},       {3, 1, 2, false},       {3, 0, 1, false},
      {3, 3, 4, true},       {3, 9, 4, true},        {0, 5, 6, false},
      {255, 254, 255, true}, {255, 253, 254, false}, {-1, 0, 1, true},
  };
  for (const auto& c : cases) {
    testing::TestWorld world;
    auto run = world.makeRun();
    for (int n = 1; n <= c.present; ++n) {
      writeFile(world.at(overflowName("spool/MAIL.IMP", n)), "x");
    }
    run->queueLimit = c.queueLimit;
    run->spoolNumber = findFreeOverflowNumber(*run);
    EXPECT_EQ(run->spoolNumber, c.expected) << c.queueLimit << " " << c.present;
    EXPECT_EQ(isQueueFull(*run), c.full) << c.queueLimit << " " << c.present;
  }
}

// A spoolNumber of 0 is below any positive limit, and limit 0 switches the test off. A negative
// limit is not 0, and 0 >= -5 holds, so the queue is full.
TEST_F(SpoolTest, WithoutTheSearchTheQueueIsFullOnlyBelowZero) {
  run_->spoolNumber = 0;
  run_->queueLimit = 255;
  EXPECT_FALSE(isQueueFull(*run_));
  run_->queueLimit = 0;
  EXPECT_FALSE(isQueueFull(*run_));
  run_->queueLimit = -5;
  EXPECT_TRUE(isQueueFull(*run_));
}

// Writes `count` counted messages as the encoder does.
void writeMessages(RunContext& run, int count) {
  for (int i = 1; i <= count; ++i) {
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(nextSpoolFile(run).ok());
    run.spool->print("%d\n", i);
    // nextSpoolFile sets the count back to 0 but does not raise it; that is left to the writer.
    ++run.spoolMessageCount;
  }
}

// Of 25 messages, 10 go to the spool file, 10 to the first free overflow file and 5 to the next.
// With files 1 and 2 present the run uses 3 and 4.
TEST_F(SpoolTest, MessagesMoveOnToTheNextOverflowFiles) {
  for (const int present : {0, 2}) {
    testing::TestWorld world;
    auto run = world.makeRun();
    for (int n = 1; n <= present; ++n) {
      writeFile(world.at(overflowName("spool/MAIL.IMP", n)), "old\n");
    }
    run->messagesPerSpool = 10;
    run->spoolNumber = findFreeOverflowNumber(*run);
    writeMessages(*run, 25);
    EXPECT_EQ(run->spoolMessageCount, 5);
    EXPECT_EQ(run->spoolPath, overflowName("\\spool\\MAIL.IMP", present + 2));
    // Closing writes out the buffer, so that the last five lines can be read from the file.
    ASSERT_TRUE(closeSpool(*run).ok());
    const std::string first = testing::readFile(
        world.at(overflowName("spool/MAIL.IMP", present + 1)));
    const std::string second = testing::readFile(
        world.at(overflowName("spool/MAIL.IMP", present + 2)));
    EXPECT_EQ(testing::readFile(world.at("spool/MAIL.IMP")),
              "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
    EXPECT_EQ(first, "11\n12\n13\n14\n15\n16\n17\n18\n19\n20\n");
    EXPECT_EQ(second, "21\n22\n23\n24\n25\n");
  }
}

// Without a limit the count is never set back and reaches 25.
TEST_F(SpoolTest, NoOverflowFilesWithoutALimitPerSpool) {
  run_->messagesPerSpool = 0;
  writeMessages(*run_, 25);
  EXPECT_EQ(run_->spoolPath, "\\spool\\MAIL.IMP");
  EXPECT_EQ(run_->spoolMessageCount, 25);
  ASSERT_TRUE(closeSpool(*run_).ok());
  EXPECT_EQ(listNames(world_.at("spool")), "MAIL.IMP");
}

TEST_F(SpoolTest, AnOverflowFileThatCannotBeOpenedKeepsThePreviousFile) {
  // A directory with the name of the overflow file makes the open fail.
  testing::makeDirectory(world_.at("spool/MAIL.001"));
  run_->messagesPerSpool = 1;
  run_->spoolNumber = 1;
  writeMessages(*run_, 1);
  // The count now equals the limit of 1, so this call tries to move. The run must come out of it
  // with the old path and an open stream, and the next text follows the first message.
  EXPECT_FALSE(nextSpoolFile(*run_).ok());
  EXPECT_EQ(run_->spoolPath, "\\spool\\MAIL.IMP");
  ASSERT_NE(run_->spool, nullptr);
  run_->spool->write("more\n");
  EXPECT_EQ(world_.spoolText(*run_), "1\nmore\n");
}

TEST_F(SpoolTest, ReopenGivesTheSizeSoFar) {
  run_->spool->write("abc\n");
  // Starts at -1, so a size that was never set cannot pass for a result.
  int32_t size = -1;
  ASSERT_TRUE(reopenSpool(*run_, &size).ok());
  EXPECT_EQ(size, 4);
  run_->spool->write("de\n");
  EXPECT_EQ(world_.spoolText(*run_), "abc\nde\n");
}

// The first run wrote nothing, so its file goes. The second wrote two bytes, which is enough to
// keep it.
TEST_F(SpoolTest, FinishRemovesOnlyAnEmptySpoolFile) {
  finishSpool(*run_);
  EXPECT_FALSE(fileExists(world_.at("spool/MAIL.IMP")));
  EXPECT_EQ(run_->spool, nullptr);

  auto run = world_.makeRun();
  run->spool->write("x\n");
  finishSpool(*run);
  EXPECT_TRUE(fileExists(world_.at("spool/MAIL.IMP")));
}

TEST(FinishSpool, AFileThatTookNoWriteIsRemoved) {
  testing::TestWorld world;
  FaultFileSystem faults(world.fileSystem());
  auto run = world.makeRun();
  // The first stream is closed so that the failing run alone has the spool file open.
  ASSERT_TRUE(closeSpool(*run).ok());
  RunContext failing(faults, run->host, run->console);
  failing.spoolPath = run->spoolPath;
  ASSERT_TRUE(openSpool(failing).ok());
  // Set after the open, so that the file exists and the failure hits the write alone.
  faults.failWritesAfter(0);
  failing.spool->write("lost\n");
  failing.spool->flush();
  finishSpool(failing);
  EXPECT_FALSE(fileExists(world.at("spool/MAIL.IMP")));
}

// An error reply on a spool disk that fills up is taken back whole: a
// message without its end line would swallow the messages that later runs
// append.
TEST(SendErrorReply, AReplyCutShortIsTakenBack) {
  constexpr char kEarlier[] = "SP A@B < C\nearlier\n/EX\n";
  // The number is how many bytes the disk still takes, and -1 sets no limit. The reply is over 90
  // bytes long, so 10 and 60 stop it partway and 0 stops it at once.
  for (int64_t room : {0, 10, 60, -1}) {
    testing::TestWorld world;
    writeFile(world.at("spool/MAIL.IMP"), kEarlier);
    FaultFileSystem faults(world.fileSystem());
    auto run = testing::TestWorld::makeRunOn(faults, world.host(),
                                             world.console());
    run->requestPath = "\\FILES\\X.ZIP";
    faults.failWritesAfter(room);
    sendErrorReply(*run, kFileNotFound);
    (void)closeSpool(*run);
    const std::string spool = testing::readFile(world.at("spool/MAIL.IMP"));
    if (room >= 0) {
      // The file must equal the earlier message exactly: no part of the reply may remain, and the
      // cut may not reach into what was there before.
      EXPECT_EQ(spool, kEarlier) << room;
    } else {
      EXPECT_TRUE(spool.starts_with(kEarlier)) << spool;
      EXPECT_TRUE(spool.ends_with("File not found\n\n/EX\n")) << spool;
    }
  }
}

}  // namespace
}  // namespace kolvex
