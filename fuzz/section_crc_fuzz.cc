// sectionCrc on any text with each of the four sections the server reads
// and writes: -7 only with one of its own texts, and an append adds exactly
// one trailer line.
#include <cstdio>
#include <string>
#include <string_view>

#include "codec/section_crc.h"
#include "fuzz/fuzz_target.h"
#include "testing/string_file.h"

namespace {

struct Section {
  const char* start;
  const char* end;
};
constexpr Section kSections[] = {
    {"7P", "00\n"},
    {"7P", " P00:\n"},
    {"7PLUS error", "00\n"},
    {"7PLUS corr", " P00:\n"},
};
constexpr const char* kTexts[] = {
    "Failure when trying CRC. File not not found\n",
    "Failure CRC no start found in\n", "Failure CRC no end found in\n",
    "Bad CRC. Wrong version ??\n", "Is corrupted\n"};

bool isTrailer(std::string_view text) {
  if (text.size() != 9 || !text.starts_with("CRC ") || text[8] != '\n') {
    return false;
  }
  for (char c : text.substr(4, 4)) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace

// The first byte picks the section and the mode, the second the offset.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kolvex;
  if (size < 2) return 0;
  const Section& section = kSections[data[0] % 4];
  const int mode = (data[0] / 4) % 2 == 0 ? kSectionVerify : kSectionAppend;
  const int32_t offset = data[1];
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  testing::StringFileSystem fileSystem;
  fileSystem.setFile("SECTION.TXT", text);
  std::string errorText = "old text";
  const int16_t status = sectionCrc(fileSystem, "SECTION.TXT", section.start,
                                    section.end, mode, offset, &errorText);
  const std::string after = fileSystem.fileText("SECTION.TXT");
  if (status == 0) {
    if (mode == kSectionAppend) {
      FUZZ_CHECK(after.size() == text.size() + 9 && after.starts_with(text) &&
                     isTrailer(std::string_view(after).substr(text.size())),
                 "an append adds one trailer line");
    } else {
      FUZZ_CHECK(after == text, "verifying changes nothing");
    }
    return 0;
  }
  FUZZ_CHECK(status == -7, "a failure is -7");
  FUZZ_CHECK(after == text, "a failure changes nothing");
  bool known = false;
  for (const char* known_text : kTexts)
    known = known || errorText == known_text;
  FUZZ_CHECK(known, "a failure names its reason");
  return 0;
}
