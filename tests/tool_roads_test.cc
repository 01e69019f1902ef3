// The users' tool and the server, end to end: the built kolvex-7p, kolvex
// and quendel run as separate processes on bbsim's worlds, with damage on
// the way. Server A at BBSA holds the files and sends them to USER1 at
// BBSA; USER1 sends his own file to server B at BBSB.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/two_bbs_world.h"
#include "tools/bbsim/demo_world.h"
#include "tools/bbsim/files.h"
#include "tools/bbsim/process.h"
#include "tools/bbsim/world.h"

namespace bbsim {
namespace {

class ToolRoads : public TwoBbsWorld {
 protected:
  ToolRoads() { seed_ = 23; }

  // The world, and USER1's home directory in it, where he runs the tool.
  void makeWorld() {
    TwoBbsWorld::makeWorld();
    home_ = world_->root() + "/home";
    std::filesystem::create_directories(home_);
  }

  // Runs kolvex-7p in USER1's home directory; returns its exit code.
  int tool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"kolvex-7p"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    last_ = runProgram(KOLVEX7P_PROGRAM, argv, home_, 60);
    transcript_ << "$ kolvex-7p";
    for (const std::string& a : arguments) transcript_ << " " << a;
    transcript_ << "\n" << last_.output << describeResult(last_) << "\n";
    return last_.started && last_.signal == 0 ? last_.exitCode : -1;
  }

  // USER1's mailbox at `bbs`, saved as one file of his home directory, his
  // other mail between the messages.
  void saveMailbox(const std::string& bbs, const std::string& name) {
    std::string text;
    for (const ImportMessage& message : world_->mailbox("USER1", bbs)) {
      text += formatImport(message);
      text += "SP USER1@" + bbs + " < USER2\nField day\n\nSee you there\n/EX\n";
    }
    ASSERT_TRUE(writeWholeFile(home_ + "/" + name, text));
  }

  // Posts a file of USER1's home directory as a message from him.
  void postFile(const std::string& name, const std::string& title,
                const std::string& bbs) {
    const std::optional<std::string> text = readWholeFile(home_ + "/" + name);
    ASSERT_TRUE(text) << name;
    world_->post(userMessage("USER1", "KOLVEX", bbs, title, splitLines(*text)),
                 bbs);
  }

  // USER1 asks A for SAMPLE.BIN; the parts reach his mailbox at BBSA.
  void askAForTheSample(const std::vector<DamageRule>& damage) {
    ASSERT_TRUE(world_->putFile(*a_, "files/SAMPLE.BIN",
                                sampleBytes(kSampleSize, 5), kSampleTime));
    world_->post(
        userMessage("USER1", "KOLVEX", "BBSA", "SAMPLE.BIN", {kPlease}),
        "BBSA");
    for (const DamageRule& rule : damage) world_->addDamage(rule);
    runQuietly();
    ASSERT_EQ(world_->mailbox("USER1", "BBSA").size(), 4u);
  }

  // USER1 encodes his own SAMPLE.BIN and uploads the parts to B.
  void uploadTheSampleToB(const std::vector<DamageRule>& damage) {
    ASSERT_TRUE(
        writeWholeFile(home_ + "/sample.bin", sampleBytes(kSampleSize, 7)));
    ASSERT_TRUE(setFileTime(home_ + "/sample.bin", kSampleTime));
    ASSERT_EQ(tool({"encode", "sample.bin"}), 0);
    for (const DamageRule& rule : damage) world_->addDamage(rule);
    for (const char* part :
         {"SAMPLE.P01", "SAMPLE.P02", "SAMPLE.P03", "SAMPLE.P04"}) {
      postFile(part, part, "BBSB");
    }
    runQuietly();
  }

  FileComparison decodedAtHome(const std::string& original) {
    return compareFiles(original, home_, "sample.bin");
  }

  std::string home_;
  ProcessResult last_;
};

// The tool's parts, uploaded as messages, join at the server; a damaged
// character on the way is repaired there without a report.
TEST_F(ToolRoads, TheToolsPartsJoinAtTheServer) {
  makeWorld();
  uploadTheSampleToB({{DamageKind::kChangeChar, ".P02", 2, 1},
                      {DamageKind::kLoseChar, ".P04", 1, 1}});
  const FileComparison arrived =
      compareFiles(home_ + "/sample.bin", b_->filesDirectory(), "SAMPLE.BIN");
  EXPECT_TRUE(arrived.same) << arrived.text;
  EXPECT_TRUE(world_->mailbox("USER1", "BBSB").empty());
}

// The server's parts, saved as a mailbox with other mail between them and
// in CR LF, decode with the tool; damage on the way is repaired.
TEST_F(ToolRoads, TheServersPartsDecodeFromASavedMailbox) {
  makeWorld();
  askAForTheSample({{DamageKind::kChangeChar, ".P01", 3, 1},
                    {DamageKind::kAddChar, ".P03", 1, 1}});
  saveMailbox("BBSA", "mailbox.txt");
  std::string text = *readWholeFile(home_ + "/mailbox.txt");
  std::string crlf;
  for (const char c : text)
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ASSERT_TRUE(writeWholeFile(home_ + "/mailbox.txt", crlf));
  ASSERT_EQ(tool({"decode", "mailbox.txt"}), 0);
  const FileComparison decoded =
      decodedAtHome(a_->filesDirectory() + "/SAMPLE.BIN");
  EXPECT_TRUE(decoded.same) << decoded.text;
}

// Lines lost on the way from A: the tool's report, sent to A, brings back
// a correction (split into continuations when A's parts are small), which
// the tool applies.
TEST_F(ToolRoads, TheToolsReportBringsACorrectionTheToolApplies) {
  const struct {
    const char* name;
    long partSize;
    int linesLost;
    size_t corrections;  // messages, at least
  } cases[] = {
      {"one correction", 9424, 3, 1},
      {"a correction in continuations", 2000, 20, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    transcript_.str("");
    settingsA_.partSize = c.partSize;
    settingsA_.minPartSize = 1000;
    makeWorld();
    ASSERT_TRUE(world_->putFile(*a_, "files/SAMPLE.BIN",
                                sampleBytes(kSampleSize, 5), kSampleTime));
    world_->post(
        userMessage("USER1", "KOLVEX", "BBSA", "SAMPLE.BIN", {kPlease}),
        "BBSA");
    world_->addDamage({DamageKind::kDropLines, ".P01", c.linesLost, 1});
    runQuietly();
    saveMailbox("BBSA", "parts.txt");
    ASSERT_EQ(tool({"decode", "parts.txt"}), 2);
    EXPECT_TRUE(contains(last_.output,
                         "wrote sample.err: send it to "
                         "KOLVEX@BBSA as a message titled "
                         "SAMPLE.ERR"))
        << last_.output;
    const size_t before = world_->mailbox("USER1", "BBSA").size();
    postFile("sample.err", "SAMPLE.ERR", "BBSA");
    runQuietly();
    EXPECT_GE(world_->mailbox("USER1", "BBSA").size(), before + c.corrections);
    saveMailbox("BBSA", "all.txt");
    ASSERT_EQ(tool({"decode", "all.txt", "-o", "."}), 0);
    const FileComparison decoded =
        decodedAtHome(a_->filesDirectory() + "/SAMPLE.BIN");
    EXPECT_TRUE(decoded.same) << decoded.text;
  }
}

// Lines lost on the way to B: B's report, given to the tool with the
// original file, gives a correction that B applies and joins.
TEST_F(ToolRoads, TheServersReportGivesACorrectionTheServerApplies) {
  makeWorld();
  uploadTheSampleToB({{DamageKind::kDropLines, ".P03", 4, 1}});
  EXPECT_FALSE(fileExists(b_->filesDirectory() + "/sample.bin"));
  ASSERT_EQ(world_->mailbox("USER1", "BBSB").size(), 1u);
  saveMailbox("BBSB", "report.txt");
  ASSERT_EQ(tool({"correct", "sample.bin", "report.txt"}), 0);
  EXPECT_TRUE(contains(last_.output,
                       "send it to KOLVEX@BBSB, titled "
                       "SAMPLE.COR"))
      << last_.output;
  postFile("sample.cor", "SAMPLE.COR", "BBSB");
  runQuietly();
  const FileComparison arrived =
      compareFiles(home_ + "/sample.bin", b_->filesDirectory(), "SAMPLE.BIN");
  EXPECT_TRUE(arrived.same) << arrived.text;
}

// Files whose names are not ASCII, on the command line and on the disk:
// one sent under --name, the server's parts saved under such a name.
TEST_F(ToolRoads, NonAsciiFileNamesReachTheToolWhole) {
  makeWorld();
  const std::string mine = home_ + "/gr\xC3\xBC\xC3\x9F" "e.bin";  // grüße.bin
  ASSERT_TRUE(writeWholeFile(mine, sampleBytes(kSampleSize, 7)));
  ASSERT_TRUE(setFileTime(mine, kSampleTime));
  ASSERT_EQ(tool({"encode", "gr\xC3\xBC\xC3\x9F" "e.bin", "--name",
                  "SAMPLE.BIN"}),
            0);
  EXPECT_TRUE(contains(last_.output, ": SAMPLE.BIN, 30000 bytes in 4 parts"))
      << last_.output;
  for (const char* part :
       {"SAMPLE.P01", "SAMPLE.P02", "SAMPLE.P03", "SAMPLE.P04"}) {
    postFile(part, part, "BBSB");
  }
  runQuietly();
  const FileComparison arrived =
      compareFiles(mine, b_->filesDirectory(), "SAMPLE.BIN");
  EXPECT_TRUE(arrived.same) << arrived.text;

  askAForTheSample({});
  saveMailbox("BBSA", "post-\xC3\xA4" ".txt");  // post-ä.txt
  ASSERT_EQ(tool({"decode", "post-\xC3\xA4" ".txt"}), 0) << last_.output;
  const FileComparison decoded =
      decodedAtHome(a_->filesDirectory() + "/SAMPLE.BIN");
  EXPECT_TRUE(decoded.same) << decoded.text;
}

}  // namespace
}  // namespace bbsim
