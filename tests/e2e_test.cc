#include <gtest/gtest.h>

TEST(EndToEnd, Placeholder) { GTEST_SKIP() << "kolvex is not built yet"; }
