// How the check reads a setting's text: its content, whether it is a
// number, and what shape of value it looks like.
#ifndef KOLVEX_TOOLS_KOLVEXCTL_CONFIG_WORDS_H_
#define KOLVEX_TOOLS_KOLVEXCTL_CONFIG_WORDS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kolvex::ctl {

// The text of a line without its line end and the white space around it.
std::string_view lineContent(std::string_view line);

// The number that `text` is when it is one whole: white space, an optional
// sign and digits, white space; none otherwise. Too many digits give
// INT64_MAX (or INT64_MIN).
std::optional<int64_t> exactNumber(std::string_view text);

// True when `text` begins, after white space, with digits (a sign first
// allowed): the number kolvex reads from it is meant, whatever follows.
bool startsWithNumber(std::string_view text);

enum class Shape {
  kNumber,  // digits with an optional sign
  kPath,    // holds a '/' or '\'
  kWord,    // anything else
};
// The shape of the first word of `text`; kWord when it has none.
Shape shapeOf(std::string_view text);
const char* shapeName(Shape shape);

// True for a word shaped like a call sign: letters and at least one digit
// (DL1ABC, and an SSID as in DL1ABC-5), at most 9 characters. A setting's
// word (SYSOP, a number, a path) is not.
bool looksLikeCall(std::string_view word);

// What follows a value that looks like another setting's.
inline constexpr std::string_view kShiftHint =
    ": is a setting line missing, or one too many, above it?";

// "\"text\"" with bytes outside printable ASCII written as \xHH.
std::string quoted(std::string_view text);

}  // namespace kolvex::ctl

#endif  // KOLVEX_TOOLS_KOLVEXCTL_CONFIG_WORDS_H_
