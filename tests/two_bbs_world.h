// The world of the end-to-end scenarios: two BBSs, BBSA and BBSB, with a
// Kolvex server each, run by bbsim with the built kolvex and quendel.
#ifndef KOLVEX_TESTS_TWO_BBS_WORLD_H_
#define KOLVEX_TESTS_TWO_BBS_WORLD_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "tools/bbsim/world.h"

#ifndef BBSIM_KOLVEXCTL
#define BBSIM_KOLVEXCTL ""
#endif

namespace bbsim {

// A line of text after the R: line: a body that holds nothing but R: lines
// names no reply BBS, and the answers would stay at the server's BBS.
inline constexpr char kPlease[] = "Please send it, 73";

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Server A at BBSA and server B at BBSB; the transcript is shown when a
// test fails.
class TwoBbsWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(BBSIM_KOLVEX).empty())
      GTEST_SKIP() << "kolvex is not built";
    settingsA_.bbs = "BBSA";
    settingsB_.bbs = "BBSB";
  }
  void TearDown() override {
    if (HasFailure()) std::cout << transcript_.str();
  }

  // Builds the world from settingsA_ and settingsB_.
  void makeWorld() {
    WorldOptions options;
    options.kolvexPath = BBSIM_KOLVEX;
    options.quendelPath = BBSIM_QUENDEL;
    options.kolvexctlPath = BBSIM_KOLVEXCTL;
    options.transcript = &transcript_;
    options.seed = seed_;
    options.timeoutSeconds = 60;
    options.crlfMessageFiles = crlf_;
    world_ = std::make_unique<World>(options);
    std::string error;
    ASSERT_TRUE(world_->create(&error)) << error;
    a_ = world_->addServer(settingsA_, &error);
    ASSERT_NE(a_, nullptr) << error;
    b_ = world_->addServer(settingsB_, &error);
    ASSERT_NE(b_, nullptr) << error;
  }

  // Runs the loop until nothing is left to send; it must end cleanly.
  LoopSummary runQuietly() {
    LoopSummary summary = world_->run();
    EXPECT_TRUE(summary.finished);
    EXPECT_TRUE(summary.problems.empty());
    return summary;
  }

  ServerSettings settingsA_, settingsB_;
  uint64_t seed_ = 11;  // of the damage on the way
  bool crlf_ = false;   // message files with CR LF line ends
  std::ostringstream transcript_;
  std::unique_ptr<World> world_;
  Server* a_ = nullptr;
  Server* b_ = nullptr;
};

}  // namespace bbsim

#endif  // KOLVEX_TESTS_TWO_BBS_WORLD_H_
