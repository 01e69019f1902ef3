// Nobody reads, finishes or deletes another sender's upload: whole runs in
// which DL1ABC uploads PRIV.ZIP (answering his challenge, so that it joins
// into his own directory) and DL9XX, who knows no key letters, sends
// messages that lead to PRIV's stored files by every road there is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/run.h"
#include "testing/part_builder.h"
#include "testing/server_world.h"

namespace kolvex::testing {
namespace {

constexpr int kLines = 8;
constexpr uint32_t kTime = 0x1E656000;  // 1995-03-05 12:00:00

class OwnershipTest : public ::testing::Test {
 protected:
  OwnershipTest()
      : honest_(randomBytes(3 * kLines * 62 + 100, 1), "PRIV.ZIP", kLines,
                kTime),
        forged_(randomBytes(3 * kLines * 62 + 100, 2), "PRIV.ZIP", kLines,
                kTime) {
    world_.writeConfiguration(std::string(kStandardSettings) +
                              "DL1ABC ABCDEFGHIJKLMNOPQRSTUVWXYZ "
                              "\\files\\dl1abc\n");
    makeDirectory(world_.at("files/dl1abc"));
  }

  // One run of a message from `sender`; its status. The spool file is
  // emptied first, so spool() holds this run's answers.
  StatusCode send(const std::string& sender, const std::string& title,
                  const std::string& body) {
    (void)std::remove(world_.at("spool/MAIL.IMP").c_str());
    world_.writeRequest("SP KOLVEX @ HOMEBBS < " + sender + "\n" + title +
                        "\n" + body);
    EXPECT_EQ(world_.run(realHandlers()), 0);
    return world_.lastRun().facts.status.value_or(0);
  }
  // DL1ABC's part, with his answer to the challenge of PRIV.Pnn.
  StatusCode sendHonest(int part) {
    return send("DL1ABC", honest_.partFileName(part),
                "pass: PRIVP\n" + honest_.partText(part));
  }
  std::string stored(const std::string& name) {
    return readFile(world_.at("store/" + name));
  }
  std::string spool() { return world_.spoolText(); }
  void expectRefusal(const std::string& title) {
    EXPECT_EQ(world_.lastRun().facts.status, kRefusedForSafety);
    EXPECT_NE(spool().find("SP DL9XX@HOMEBBS < HOMEBBS\n"), std::string::npos)
        << spool();
    EXPECT_NE(spool().find(title + " is being uploaded by another station\n"),
              std::string::npos)
        << spool();
    EXPECT_NE(world_.lastRun().facts.why.find("were sent by DL1ABC"),
              std::string::npos);
  }
  // DL1ABC's last part completes his upload into his own directory.
  void expectHonestJoin(int lastPart) {
    EXPECT_EQ(sendHonest(lastPart), kSuccess) << spool();
    EXPECT_TRUE(readFile(world_.at("files/dl1abc/priv.zip")) ==
                honest_.bytes());
    EXPECT_FALSE(fileExists(world_.at("files/priv.zip")));
  }

  ServerWorld world_;
  PartBuilder honest_;
  PartBuilder forged_;  // the same name and time stamp, other bytes
};

// The same messages from the honest sender alone: stored in silence, then
// joined into his directory, as before.
TEST_F(OwnershipTest, AnHonestUploadJoinsAsBefore) {
  for (int part = 1; part <= 3; ++part) {
    EXPECT_EQ(sendHonest(part), kPartsMissing);
    EXPECT_EQ(spool(), "");
  }
  expectHonestJoin(4);
  EXPECT_EQ(spool(), "");
}

TEST_F(OwnershipTest, AnotherSendersPartOfTheSameNameIsRefused) {
  for (int part = 1; part <= 3; ++part) (void)sendHonest(part);
  const std::string before = stored("PRIV.P01");
  (void)send("DL9XX", "PRIV.P01", forged_.partText(1));
  expectRefusal("PRIV.P01");
  EXPECT_EQ(stored("PRIV.P01"), before);
  expectHonestJoin(4);
}

// X.P01 ... X.P04 whose headers name PRIV.ZIP: the join would read parts 2
// and on as PRIV.P02 ..., join them into the common directory and delete
// them.
TEST_F(OwnershipTest, PartsWhoseHeaderNamesAnotherUploadAreRefused) {
  for (int part = 2; part <= 4; ++part) (void)sendHonest(part);
  std::vector<std::string> before;
  for (int part = 2; part <= 4; ++part) {
    before.push_back(stored(honest_.partFileName(part)));
  }
  for (int part = 1; part <= 3; ++part) {
    EXPECT_EQ(send("DL9XX", "X.P0" + std::to_string(part),
                   forged_.partText(part)),
              kPartsMissing);
  }
  (void)send("DL9XX", "X.P04", forged_.partText(4));
  expectRefusal("X.P04");
  EXPECT_FALSE(fileExists(world_.at("files/priv.zip")));
  for (int part = 2; part <= 4; ++part) {
    EXPECT_TRUE(stored(honest_.partFileName(part)) == before[part - 2]);
  }
  expectHonestJoin(1);
}

// X.COR whose correction line names PRIV.ZIP would rewrite PRIV's parts
// with its lines once X's own upload (here X.7PL) is complete.
TEST_F(OwnershipTest, ACorrectionForAnotherUploadIsRefused) {
  honest_.dropLine(1, 3);  // line 2 of part 1 was lost on the way
  for (int part = 1; part <= 3; ++part) (void)sendHonest(part);
  const std::string before = stored("PRIV.P01");
  EXPECT_EQ(send("DL9XX", "X.COR", forged_.correctionText({{1, 2}})),
            kPartsMissing);
  const PartBuilder own(randomBytes(200, 3), "X.ZIP", kLines, kTime);
  (void)send("DL9XX", own.partFileName(1), own.partText(1));
  expectRefusal("X.7PL");
  EXPECT_TRUE(stored("PRIV.P01") == before);
  EXPECT_FALSE(fileExists(world_.at("files/priv.zip")));
}

}  // namespace
}  // namespace kolvex::testing
