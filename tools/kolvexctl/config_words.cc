/*
 * Judges the text of a setting for the check: cuts a line down to its content, reads it as a
 * number and names the shape of its first word. The number and shape tests strip the text through
 * the same helper first, so they agree on what the content is. Nothing here keeps state or
 * reports; the caller does that.
 */
#include "tools/kolvexctl/config_words.h"

#include "driver/header_fields.h"
#include "platform/system_log.h"

namespace kolvex::ctl {

std::string_view lineContent(std::string_view line) {
  line = line.substr(0, line.find_first_of("\r\n"));
  while (!line.empty() && isWhiteSpace(line.front())) line.remove_prefix(1);
  while (!line.empty() && isWhiteSpace(line.back())) line.remove_suffix(1);
  return line;
}

std::optional<int64_t> exactNumber(std::string_view text) {
  text = lineContent(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Saturates before the next digit could overflow: up to 922337203685477579, value * 10 + 9
    // still fits. Once at INT64_MAX it stays there, but the loop goes on, so a later non-digit
    // still gives none.
    if (value > (INT64_MAX - 9) / 10) {
      value = INT64_MAX;
    } else {
      value = value * 10 + (c - '0');
    }
  }
  if (negative) return value == INT64_MAX ? INT64_MIN : -value;
  return value;
}

bool startsWithNumber(std::string_view text) {
  text = lineContent(text);
  if (!text.empty() && (text[0] == '+' || text[0] == '-'))
    text.remove_prefix(1);
  return !text.empty() && text[0] >= '0' && text[0] <= '9';
}

Shape shapeOf(std::string_view text) {
  const std::vector<std::string_view> words = splitWords(lineContent(text));
  if (words.empty()) return Shape::kWord;
  if (exactNumber(words[0])) return Shape::kNumber;
  if (words[0].find_first_of("/\\") != std::string_view::npos) {
    return Shape::kPath;
  }
  return Shape::kWord;
}

const char* shapeName(Shape shape) {
  switch (shape) {
    case Shape::kNumber:
      return "a number";
    case Shape::kPath:
      return "a path";
    case Shape::kWord:
      break;
  }
  return "a word";
}

std::string quoted(std::string_view text) {
  return "\"" + printableText(text) + "\"";
}

bool looksLikeCall(std::string_view word) {
  bool digit = false;
  bool letter = false;
  for (const char c : word) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      letter = true;
    } else if (c != '-') {
      return false;
    }
  }
  // A digit and a letter were both seen, so the word is not empty and front() is valid.
  return digit && letter && word.size() <= 9 && word.front() != '-';
}

}  // namespace kolvex::ctl
