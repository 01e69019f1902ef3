// Helpers for the tests of the 7PLUS layer: parts gathered from texts.
#ifndef KOLVEX_SEVENPLUS_GATHER_TEST_UTIL_H_
#define KOLVEX_SEVENPLUS_GATHER_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sevenplus/part_collector.h"
#include "testing/string_file.h"

namespace kolvex::testing {

// Gathers the texts in turn; *counts gets what the reading passed over.
inline std::vector<GatheredFile> gatherTexts(
    const std::vector<std::string>& texts, GatherCounts* counts = nullptr) {
  PartCollector collector;
  for (const std::string& text : texts) {
    auto in = fileReading(text);
    collector.addText(*in);
  }
  if (counts) *counts = collector.counts();
  return collector.takeFiles();
}

// The file gathered from `text`, which must hold exactly one.
inline GatheredFile gatherOne(const std::string& text) {
  std::vector<GatheredFile> files = gatherTexts({text});
  EXPECT_EQ(files.size(), 1u);
  return files.empty() ? GatheredFile() : std::move(files[0]);
}

}  // namespace kolvex::testing

#endif  // KOLVEX_SEVENPLUS_GATHER_TEST_UTIL_H_
