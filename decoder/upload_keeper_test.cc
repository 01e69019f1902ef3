#include "decoder/upload_keeper.h"

#include <gtest/gtest.h>

#include "decoder/decoder_test_util.h"

namespace kolvex::testing {
namespace {

// The record holds the run's reply address, its server name, destination,
// title directory and pass text; an address that could split an envelope
// line is not kept, and the uploader then counts as unknown.
TEST_F(DecoderTest, TheUploaderRecordKeepsOnlyAnAddressFitForAnEnvelope) {
  host_.setUnixTime(1798804800);
  const struct {
    const char* replyTo;
    const char* replyAt;
    bool kept;
  } cases[] = {
      {"DL1ABC", "DB0XYZ.#BAY.DEU.EU", true},
      {"USER2 ", "OTHERBBS", true},  // blanks at the end stay
      {"DL1ABC", "X < FORGED", false},
      {"EVIL@X", "HOMEBBS", false},
      {"DL1ABC", "BBS\x7F", false},
  };
  for (const auto& c : cases) {
    auto run = runOn(world_.fileSystem());
    run->senderCall = "DL1ABC";
    run->replyType = 'B';
    run->replyTo = c.replyTo;
    run->replyAt = c.replyAt;
    run->destination = "\\PUB\\NEW.ZIP";
    run->titleDir = "\\UP\\";
    run->passText = "secret";
    const UploaderRecord record = uploaderRecordOf(*run, "\\FILES\\UP\\NEW.P02");
    EXPECT_EQ(record.time, 1798804800);
    EXPECT_EQ(record.storedName, "NEW.P02");
    EXPECT_EQ(record.senderCall, "DL1ABC");
    EXPECT_EQ(record.replyType, 'B');
    EXPECT_EQ(record.replyTo, c.kept ? c.replyTo : "") << c.replyAt;
    EXPECT_EQ(record.replyAt, c.kept ? c.replyAt : "") << c.replyAt;
    EXPECT_EQ(record.serverName, "KOLVEX");
    EXPECT_EQ(record.destination, "\\PUB\\NEW.ZIP");
    EXPECT_EQ(record.titleDir, "\\UP\\");
    EXPECT_EQ(record.passText, "secret");
  }
}

}  // namespace
}  // namespace kolvex::testing
