/*
 * Scans an address up to its last non-blank byte and reports the first byte that could split or
 * garble the envelope line.
 */
#include "server/envelope_address.h"

namespace kolvex {

std::optional<std::string> envelopeAddressFault(std::string_view address) {
  // Blanks at the end only pad the word before " < ".
  const size_t end = address.find_last_not_of(' ');
  if (end == std::string_view::npos) return std::nullopt;
  for (const char c : address.substr(0, end + 1)) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == ' ') return "holds a blank";
    if (c == '<' || c == '>' || c == '@') {
      return std::string("holds '") + c + "'";
    }
    if (byte < 0x20 || byte == 0x7f) return "holds a control character";
    if (byte > 0x7f) return "holds a byte above 126";
  }
  return std::nullopt;
}

}  // namespace kolvex
