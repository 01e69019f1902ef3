/*
 * Checks the name conversion and the Windows name rules with pairs that lie just inside and just
 * outside each rule.
 */
#include "tools/kolvex7p/host_names.h"

#include <gtest/gtest.h>

#include <string>

namespace kolvex::tool {
namespace {

// One bad sequence sends the whole name through code page 437, byte by byte: the cut E2 82 becomes
// two characters, and the three bytes of a surrogate become three.
TEST(NameAsUtf8, KeepsUtf8AndReadsOtherBytesAsCodePage437) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"test.zip", "test.zip"},
      {"\xC3\xA4pfel.txt", "\xC3\xA4pfel.txt"},        // UTF-8 "äpfel"
      {"\x84pfel.txt", "\xC3\xA4pfel.txt"},            // 437's ä
      {"\x9E\xE1\xFF", "\xE2\x82\xA7\xC3\x9F\xC2\xA0"},  // ₧ ß and NBSP
      {"\xE2\x82", "\xCE\x93\xC3\xA9"},                // a cut sequence
      {"\xC0\xAF", "\xE2\x94\x94\xC2\xBB"},            // an overlong '/'
      {"\xED\xA0\x80", "\xCF\x86\xC3\xA1\xC3\x87"},    // a surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nameAsUtf8(c.bytes), c.text) << c.bytes;
  }
  // A four-byte character passes; the next line is the first code point past the limit.
  EXPECT_TRUE(isUtf8("\xF0\x9F\x93\xA1"));
  EXPECT_FALSE(isUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
}

TEST(IsWindowsReservedName, RefusesDevicesTrailingDotsAndForbiddenSigns) {
  for (const char* name :
       {"CON", "con", "Nul.txt", "aux.tar.gz", "PRN.", "COM1", "lpt9.doc",
        "name.", "name ", "a<b", "a>b", "a\"b", "a|b", "a?b", "a*b", "a:b",
        "conin$", "CONOUT$.TXT", "COM\xC2\xB9", "lpt\xC2\xB3.txt",
        "COM\xFD"}) {  // code page 437's superscript 2
    EXPECT_TRUE(isWindowsReservedName(name)) << name;
  }
  // Near misses: a digit out of range or one too many, a dot inside the device name, a leading
  // dot, CONIN without its $, and C2 BC, which is a fraction and no superscript.
  for (const char* name : {"test.zip", "CONFIG.SYS", "COM10", "LPT0.TXT",
                           "CO.N", "nul_.txt", ".profile", "a b.txt",
                           "CONIN", "COM\xC2\xBC", "LPT\xC2\xB9\xC2\xB9"}) {
    EXPECT_FALSE(isWindowsReservedName(name)) << name;
  }
}

}  // namespace
}  // namespace kolvex::tool
