// What holds for every command of the tool alike.
#include "tools/kolvex7p/tool.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/part_builder.h"
#include "tools/kolvex7p/tool_test_util.h"

namespace kolvex::tool {
namespace {

using testing::PartBuilder;
using testing::randomBytes;

// A world with a file to send, its parts with a line lost, and the report
// for that line.
class EveryCommandTest : public ::testing::Test {
 protected:
  EveryCommandTest()
      : parts_(randomBytes(20000, 41), "TEST.ZIP", 135, kSampleTime) {
    world_.write("test.zip", parts_.bytes());
    std::string whole;
    for (int part = 1; part <= parts_.partCount(); ++part) {
      whole += parts_.partText(part);
    }
    world_.write("whole.txt", whole);
    PartBuilder lost = parts_;
    lost.dropLine(2, 5);
    world_.write("lost.txt", lost.partText(1) + lost.partText(2) +
                                 lost.partText(3));
    world_.write("test.err", errorReport());
  }

  static std::string errorReport() {
    const std::string section =
        "7PLUS error report: TEST.ZIP 087 20000\n02\n004 FFF\n[1E656000]\n00\n";
    char crc[16];
    std::snprintf(crc, sizeof crc, "CRC %04X\n",
                  testing::sectionCrcOf(section));
    return " go_text. TEST.ERR\n" + section + crc + " stop_text.\n";
  }

  PartBuilder parts_;
  ToolWorld world_;
};

// An output that cannot be written exits 1 in every command, and leaves
// nothing of it behind, even where lines are missing as well.
TEST_F(EveryCommandTest, AWriteFailureExitsOne) {
  const std::vector<std::vector<std::string>> commands = {
      {"encode", "test.zip", "-o", "."},
      {"decode", "whole.txt", "-o", "out"},
      {"decode", "lost.txt", "-o", "out"},
      {"decode", "whole.txt", "lost.txt", "--force", "-o", "out"},
      {"correct", "test.zip", "test.err"},
  };
  testing::makeDirectory(world_.path("out"));
  const std::string before = world_.names();
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0] + " " + command[1]);
    EXPECT_EQ(world_.runWithFaults(
                  command, [](FaultFileSystem& disk) { disk.failWritesAfter(0); }),
              kExitBadUse);
    EXPECT_NE(world_.err().find("cannot write"), std::string::npos)
        << world_.err();
    EXPECT_EQ(world_.names(), before);
  }
}

// An output that is there with the same bytes already is told as such, and
// not written again under a numbered name; one that differs is.
TEST_F(EveryCommandTest, AnOutputThereAlreadyIsNotWrittenAgain) {
  const struct {
    std::vector<std::string> command;
    std::string first;   // the start of what the first run says
    std::string again;   // ... and the second
    std::string names;   // of out/ after both
  } cases[] = {
      {{"encode", "test.zip", "-o", "out"},
       "wrote out/TEST.P01 ... out/TEST.P03: test.zip",
       "out/TEST.P01 ... out/TEST.P03 hold these parts already: test.zip",
       "TEST.P01 TEST.P02 TEST.P03"},
      {{"decode", "whole.txt", "-o", "out"},
       "wrote out/test.zip: 20000 bytes",
       "out/test.zip holds these 20000 bytes already; not written again\n",
       "test.zip"},
      {{"decode", "lost.txt", "-o", "out"},
       "test.zip: 1 of 323 lines missing",
       "test.zip: 1 of 323 lines missing (part 2: line 4)\nout/test.err holds "
       "this report already: send it to",
       "test.err"},
      {{"correct", "test.zip", "test.err", "-o", "out"},
       "wrote out/test.cor: 1 line",
       "out/test.cor holds this correction already: 1 line", "test.cor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command[0] + " " + c.command[1]);
    testing::TempDir scratch;
    std::rename(world_.path("out").c_str(), scratch.at("old").c_str());
    testing::makeDirectory(world_.path("out"));
    const int exitCode = world_.run(c.command);
    EXPECT_TRUE(world_.out().starts_with(shownPaths(c.first))) << world_.out();
    EXPECT_EQ(world_.run(c.command), exitCode);
    EXPECT_TRUE(world_.out().starts_with(shownPaths(c.again))) << world_.out();
    EXPECT_EQ(world_.names("out"), c.names);
    EXPECT_EQ(world_.run(c.command), exitCode);
    EXPECT_EQ(world_.names("out"), c.names);
  }
}

// The parts, which the file gives again, are not synced one by one, nor is
// their directory; a decoded file is, and its directory after it.
TEST_F(EveryCommandTest, SyncsTheDirectoryOnlyForWhatCannotBeMadeAgain) {
  testing::makeDirectory(world_.path("out"));
  const auto nothing = [](FaultFileSystem&) {};
  const auto syncs = [this]() {
    std::string text;
    for (const std::string& entry : world_.faultLog()) {
      if (entry.starts_with("syncdir ")) text += entry + ";";
    }
    return text;
  };
  ASSERT_EQ(world_.runWithFaults({"encode", "test.zip", "-o", "out"}, nothing),
            kExitDone);
  EXPECT_EQ(syncs(), "");
  ASSERT_EQ(world_.runWithFaults({"decode", "whole.txt", "-o", "out"}, nothing),
            kExitDone);
  EXPECT_EQ(syncs(), "syncdir test.zip;");
}

// -q leaves only the refusals: no result lines, notes or progress line.
TEST_F(EveryCommandTest, QuietSaysOnlyRefusals) {
  world_.write("junk.txt", "no parts\n");
  const struct {
    std::vector<std::string> command;
    int exitCode;
    std::string err;
  } cases[] = {
      {{"encode", "test.zip", "-q", "-o", "."}, kExitDone, ""},
      {{"decode", "--quiet", "lost.txt", "junk.txt"}, kExitNotDone, ""},
      {{"decode", "-q", "junk.txt"},
       kExitNotDone,
       "kolvex-7p: no 7PLUS parts found in the input\n"},
      {{"correct", "-q", "test.zip", "test.err"}, kExitDone, ""},
      {{"correct", "-q", "whole.txt", "test.err"},
       kExitNotDone,
       "kolvex-7p: whole.txt does not match the report: the report is for "
       "TEST.ZIP, not whole.txt; the report's file has 20000 bytes, "
       "whole.txt "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command[0] + " " + c.command[1]);
    EXPECT_EQ(world_.run(c.command, true), c.exitCode);
    EXPECT_EQ(world_.out(), "");
    EXPECT_EQ(world_.err().substr(0, c.err.size()), c.err);
    if (c.err.empty()) {
      EXPECT_EQ(world_.err(), "");
    }
  }
}

// A signal that comes after `checks` asks, and stays.
class SignalAfter : public Interruption {
 public:
  explicit SignalAfter(int checks) : checks_(checks) {}
  int signal() const override { return --checks_ <= 0 ? SIGINT : 0; }
  void holdUnfinished(bool holding) override { holding_ = holding; }
  bool holding() const { return holding_; }

 private:
  mutable int checks_;
  bool holding_ = false;
};

// Stopped by a signal, every command removes what it wrote and had not
// finished (a partial set of parts, a correction without its
// continuations), keeps what it finished, and exits 128 + the signal.
TEST_F(EveryCommandTest, AStopRemovesWhatWasNotFinished) {
  PartBuilder other(randomBytes(500, 42), "OTHER.BIN", 10, kSampleTime);
  world_.write("two.txt", other.partText(1) + world_.read("whole.txt"));
  world_.write("big.zip", randomBytes(100000, 43));
  std::string lists = "01\n";
  for (int line = 0; line < 135; ++line) {
    char number[8];
    std::snprintf(number, sizeof number, "%03X ", line);
    lists += number;
  }
  const std::string section = "7PLUS error report: TEST.ZIP 087 20000\n" +
                              lists + "FFF\n[1E656000]\n00\n";
  char crc[16];
  std::snprintf(crc, sizeof crc, "CRC %04X\n", testing::sectionCrcOf(section));
  world_.write("long.err", " go_text. TEST.ERR\n" + section + crc +
                               " stop_text.\n");
  const std::string before = world_.names();
  const struct {
    std::vector<std::string> command;
    int checks;  // the ask at which the signal is there
    std::string left;
  } cases[] = {
      {{"encode", "big.zip", "-o", "."}, 6, ""},
      {{"decode", "two.txt"}, 3, "other.bin"},
      {{"correct", "test.zip", "long.err"}, 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command[0]);
    SignalAfter stop(c.checks);
    world_.interruption = &stop;
    EXPECT_EQ(world_.run(c.command), kExitInterrupted + SIGINT);
    world_.interruption = nullptr;
    if (!c.left.empty()) {
      EXPECT_TRUE(world_.exists(c.left));
      std::remove(world_.path(c.left).c_str());
    }
    EXPECT_EQ(world_.names(), before);
    EXPECT_TRUE(world_.err().ends_with("kolvex-7p: interrupted; removed what "
                                       "this run had not finished\n") ||
                world_.err().ends_with("kolvex-7p: interrupted\n"))
        << world_.err();
    EXPECT_FALSE(stop.holding());
  }
}

}  // namespace
}  // namespace kolvex::tool
