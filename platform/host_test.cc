#include "platform/host.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

namespace kolvex {
namespace {

TEST(SystemHost, AnswersFromTheMachine) {
  SystemHost host;
  EXPECT_GT(host.freeMemory(), 0);
  EXPECT_EQ(host.lockWait(), std::chrono::seconds(120));
  const std::time_t now = std::time(nullptr);
  std::tm local = {};
  ASSERT_NE(localtime_r(&now, &local), nullptr);
  const CalendarDate today = host.today();
  // The date may turn between the two readings.
  EXPECT_GE(today.year, local.tm_year + 1900);
  EXPECT_GE(today.month, 1);
  EXPECT_LE(today.month, 12);
  EXPECT_GE(today.day, 1);
  EXPECT_LE(today.day, 31);
}

// A process runs until it has ended and been waited for; another user's
// process runs too.
TEST(SystemHost, TellsWhichProcessesRun) {
  SystemHost host;
  EXPECT_EQ(host.processId(), static_cast<int>(getpid()));
  EXPECT_TRUE(host.processRuns(host.processId()));
  EXPECT_TRUE(host.processRuns(1));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(host.processRuns(child));
  EXPECT_FALSE(host.processRuns(0));
  EXPECT_FALSE(host.processRuns(-1));
}

}  // namespace
}  // namespace kolvex
