/*
 * Reads the fields of one line from left to right through a cursor, pos_, that the calls share, so
 * fields must be asked for in the order they stand. The number and word readers pass over leading
 * white space; the literal matches do not. A number reader looks ahead with its own position and
 * moves the cursor past the field only once it has found a digit.
 */
#include "sevenplus/field_scan.h"

#include <algorithm>

namespace kolvex {

namespace {

// Digits beyond this many add nothing but overflow risk: every limit that
// a caller gives fits in 32 bits.
constexpr int64_t kSaturation = int64_t{1} << 40;

}  // namespace

FieldScanner::FieldScanner(std::string_view text)
    : text_(text.substr(0, std::min(text.find('\0'), text.size()))) {}

void FieldScanner::skipSpace() {
  while (pos_ < text_.size() && isFormatSpace(text_[pos_])) ++pos_;
}

bool FieldScanner::expect(char c) {
  if (pos_ >= text_.size() || text_[pos_] != c) return false;
  ++pos_;
  return true;
}

// Characters matched before a mismatch stay consumed: "of" against "ox" fails with the cursor on
// the x.
bool FieldScanner::expectText(std::string_view literal) {
  for (char c : literal) {
    if (!expect(c)) return false;
  }
  return true;
}

bool FieldScanner::readDecimal(int32_t min, int32_t max, int32_t* value) {
  skipSpace();
  // A lone "-" fails with pos_ still on the sign and *value unchanged; only the white space before
  // it is gone.
  size_t pos = pos_;
  bool negative = false;
  if (pos < text_.size() && (text_[pos] == '+' || text_[pos] == '-')) {
    negative = text_[pos] == '-';
    ++pos;
  }
  if (pos >= text_.size() || text_[pos] < '0' || text_[pos] > '9') {
    return false;
  }
  int64_t magnitude = 0;
  while (pos < text_.size() && text_[pos] >= '0' && text_[pos] <= '9') {
    // The cap stops the growth, not the reading: 23 nines are all passed over while magnitude
    // stays at 2^40, which the clamp below cuts to max.
    magnitude = std::min(magnitude * 10 + (text_[pos] - '0'), kSaturation);
    ++pos;
  }
  pos_ = pos;
  const int64_t signedValue = negative ? -magnitude : magnitude;
  *value = static_cast<int32_t>(std::clamp<int64_t>(signedValue, min, max));
  return true;
}

bool FieldScanner::readHex(uint32_t max, uint32_t* value) {
  skipSpace();
  size_t pos = pos_;
  if (pos < text_.size() && (text_[pos] == '+' || text_[pos] == '-')) ++pos;
  if (pos >= text_.size() || hexDigitValue(text_[pos]) < 0) return false;
  int64_t magnitude = 0;
  while (pos < text_.size() && hexDigitValue(text_[pos]) >= 0) {
    magnitude =
        std::min(magnitude * 16 + hexDigitValue(text_[pos]), kSaturation);
    ++pos;
  }
  pos_ = pos;
  *value = static_cast<uint32_t>(std::min<int64_t>(magnitude, max));
  return true;
}

bool FieldScanner::readWord(size_t maxLength, std::string* word, bool* fits) {
  skipSpace();
  if (pos_ >= text_.size()) return false;
  const size_t start = pos_;
  while (pos_ < text_.size() && !isFormatSpace(text_[pos_])) ++pos_;
  const size_t length = pos_ - start;
  // *fits is never set to true here, so a caller sets it once beforehand and can collect the
  // outcome of several fields in it.
  if (length > maxLength) {
    *fits = false;
    word->clear();
  } else {
    word->assign(text_.substr(start, length));
  }
  return true;
}

bool FieldScanner::readWordUpTo(size_t maxLength, std::string* word) {
  skipSpace();
  if (pos_ >= text_.size()) return false;
  const size_t start = pos_;
  // With a limit of 4, "ABCDEF" gives "ABCD" and leaves the cursor on the E.
  while (pos_ < text_.size() && pos_ - start < maxLength &&
         !isFormatSpace(text_[pos_])) {
    ++pos_;
  }
  word->assign(text_.substr(start, pos_ - start));
  return true;
}

}  // namespace kolvex
