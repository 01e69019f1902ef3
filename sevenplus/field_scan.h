// Bounded readers for the formatted fields of 7PLUS header, footer and
// correction lines: what "%d", "%ld", "%x" and "%s" read, and never more
// than the field they go into holds.
#ifndef KOLVEX_SEVENPLUS_FIELD_SCAN_H_
#define KOLVEX_SEVENPLUS_FIELD_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kolvex {

inline bool isFormatSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// The value of a hexadecimal digit, or -1 for any other character.
inline int hexDigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Scans a line from left to right. The text ends at its first NUL, as the
// line buffer of a C string would.
class FieldScanner {
 public:
  explicit FieldScanner(std::string_view text);

  // Passes over white space, as a blank in a format does.
  void skipSpace();
  // Matches one literal character (after no white space); false, without
  // moving, when another one stands there.
  bool expect(char c);
  // Matches a literal text character by character.
  bool expectText(std::string_view literal);
  // "%d" and "%ld": white space, an optional sign, decimal digits. A value
  // beyond [min, max] reads as the nearer limit, so no digit count can
  // overflow. False when no digit follows.
  bool readDecimal(int32_t min, int32_t max, int32_t* value);
  // "%x" and "%lX": white space, an optional sign, hexadecimal digits; a
  // value above `max` reads as `max`. False when no digit follows.
  bool readHex(uint32_t max, uint32_t* value);
  // "%s": white space, then the run of characters up to the next white
  // space. *word gets the run when it has at most `maxLength` characters;
  // a longer run is passed over whole and *fits set to false. False at the
  // end of the text.
  bool readWord(size_t maxLength, std::string* word, bool* fits);

  // "%Ns": white space, then at most `maxLength` characters of the run; the
  // rest of a longer run stays for the next field.
  bool readWordUpTo(size_t maxLength, std::string* word);

  std::string_view rest() const { return text_.substr(pos_); }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// Longest header file name field, with its extension.
inline constexpr size_t kMaxFileNameField = 12;
// Longest other text field of a header or correction line.
inline constexpr size_t kMaxTextField = 19;

}  // namespace kolvex

#endif  // KOLVEX_SEVENPLUS_FIELD_SCAN_H_
