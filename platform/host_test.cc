#include "platform/host.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kolvex
