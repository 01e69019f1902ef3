/*
 * Checks names from headers against both grounds for refusal: leaving the directory and matching a
 * work file.
 */
#include "decoder/header_name.h"

#include <gtest/gtest.h>

namespace kolvex {
namespace {

TEST(IsUnsafeFileName, RefusesNamesThatLeaveTheirDirectory) {
  for (const char* name : {"", ".", ".zip", "../x", "..\\x", "a/b", "a\\b",
                           "c:x.zip", "a..b", "7PJOIN.$$$", "kolvex.$$$",
                           "7psave.$$$", "7PJOIN-2.$$$", "kolvex-99.$$$"}) {
    EXPECT_TRUE(isUnsafeFileName(name)) << name;
  }
  // Near misses stay allowed: two dollar signs, no digits after the hyphen, or a letter among
  // them.
  for (const char* name : {"test.zip", "a.b.c", "x", "kolvex.$$", "kolvex-.$$$",
                           "kolvex-1x.$$$"}) {
    EXPECT_FALSE(isUnsafeFileName(name)) << name;
  }
}

}  // namespace
}  // namespace kolvex
