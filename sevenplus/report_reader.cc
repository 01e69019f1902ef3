/*
 * Parses an error report in two stages: findReportLine finds the report line and has
 * parseReportLine split it, then a walk over the same stream yields the missing lines one by one.
 * The walk reads on from where the stream stands, so findReportLine comes first, then start()
 * once, then next() for each line. RequestedLineWalk wraps MissingLineWalk and filters its lines
 * by file size and lines per part.
 */
#include "sevenplus/report_reader.h"

#include <cctype>
#include <limits>

#include "codec/line_format.h"
#include "codec/section_crc.h"
#include "platform/file.h"

namespace kolvex {

namespace {

constexpr int32_t kEndOfPartList = 0xFFF;

// std::isspace is undefined for negative values other than EOF, which bytes from 0x80 up become
// where char is signed; they count as no space.
bool isSpace(int c) { return c >= 0 && std::isspace(c); }

// A cursor over the scanned text with the conversions the scans use; each
// returns false where the formatted scan would stop.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  void skipSpace() {
    while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
  }
  // "%Ns": white space skipped, then 1 to `width` other characters.
  bool word(size_t width, std::string* out) {
    skipSpace();
    const size_t start = pos_;
    while (pos_ < text_.size() && pos_ - start < width &&
           !isSpace(text_[pos_])) {
      ++pos_;
    }
    if (pos_ == start) return false;
    *out = std::string(text_.substr(start, pos_ - start));
    return true;
  }
  bool literal(char c) {
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  // "%66[^/]": 1 to `width` characters other than '/'.
  bool notSlash(size_t width) {
    const size_t start = pos_;
    while (pos_ < text_.size() && pos_ - start < width && text_[pos_] != '/') {
      ++pos_;
    }
    return pos_ > start;
  }
  // "%ld", kept to 32 bits: a sign and the digits after white space.
  bool number(int32_t* out) {
    skipSpace();
    bool negative = false;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
      negative = text_[pos_++] == '-';
    }
    const size_t start = pos_;
    int64_t value = 0;
    constexpr int64_t kCap = int64_t{1} << 40;  // far beyond any file size
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      // Past the cap, digits are still consumed but no longer added, so value stays below 10 *
      // 2^40 and cannot overflow.
      if (value < kCap) value = value * 10 + (text_[pos_] - '0');
      ++pos_;
    }
    if (pos_ == start) return false;
    *out = static_cast<int32_t>(negative ? -value : value);
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

ReportLine parseReportLine(std::string_view line) {
  const std::string_view fields =
      line.size() > kReportFieldsStart ? line.substr(kReportFieldsStart) : "";
  constexpr size_t kWhole = std::numeric_limits<size_t>::max();
  ReportLine report;
  std::string linesText;
  Scanner first(fields);
  if (!first.word(kMaxReportNameLength, &report.name)) return report;
  if (!first.word(kWhole, &linesText)) return report;
  report.linesPerPart = parseHex(linesText);
  first.skipSpace();
  if (first.literal('/') && first.notSlash(kMaxLongNameLength) &&
      first.literal('/')) {
    (void)first.number(&report.size);
    return report;
  }
  // Starts over, as the failed scan has used up fields. For "TEST.ZIP 0028 12300" the first scan
  // gives the name and 0x28 = 40 lines and stops for want of a '/'; this one skips two words and
  // reads 12300.
  Scanner second(fields);
  std::string ignored;
  if (second.word(kWhole, &ignored) && second.word(kWhole, &ignored)) {
    (void)second.number(&report.size);
  }
  return report;
}

std::optional<std::string> readToken(File& in) {
  int c = in.getChar();
  while (isSpace(c)) c = in.getChar();
  if (c == File::kEof) return std::nullopt;
  std::string token;
  while (true) {
    token.push_back(static_cast<char>(c));
    if (token.size() == kMaxTokenLength) break;
    c = in.getChar();
    if (c == File::kEof) break;
    if (isSpace(c)) break;
  }
  return token;
}

int16_t verifyReportCrc(FileSystem& fileSystem, std::string_view path,
                        int32_t startOffset, std::string* errorText) {
  return sectionCrc(fileSystem, path, "7PLUS error", "00\n", kSectionVerify,
                    startOffset, errorText);
}

bool findReportLine(File& in, ReportLine* report) {
  LineBuffer line{};
  while (const char* text = readLine(line, kReadLineMax, in)) {
    if (std::string_view(text).starts_with("7PLUS ")) {
      *report = parseReportLine(text);
      return true;
    }
  }
  return false;
}

std::optional<int32_t> MissingLineWalk::nextValue() {
  const std::optional<std::string> token = readToken(in_);
  if (!token) return std::nullopt;
  return parseHex(*token);
}

bool MissingLineWalk::start() {
  part_ = nextValue().value_or(0);
  return part_ != 0;
}

bool MissingLineWalk::next(bool* newPart) {
  *newPart = false;
  std::optional<int32_t> value = nextValue();
  if (!value) return false;
  if (*value == kEndOfPartList) {
    value = nextValue();
    if (!value || *value == 0) return false;
    part_ = *value;
    value = nextValue();
    if (!value) return false;
    *newPart = true;
  }
  line_ = *value;
  return true;
}

bool RequestedLineWalk::liesInFile() const {
  if (walk_.part() < 1 || walk_.line() < 0) return false;
  const int64_t offset =
      ((int64_t{walk_.part()} - 1) * linesPerPart_ + walk_.line()) * kLineDataBytes;
  return offset < fileSize_;
}

bool RequestedLineWalk::next(bool* newPart) {
  *newPart = false;
  bool partBegan = false;
  // A skipped line may be the one that opened its part, so the flag is carried over to the line
  // finally returned.
  while (walk_.next(&partBegan)) {
    *newPart = *newPart || partBegan;
    // Must come before the other two tests: a line past the end is returned even when its number
    // is too high or repeated.
    if (!liesInFile()) return true;
    if (walk_.line() >= linesPerPart_) continue;
    if (!taken_.emplace(walk_.part(), walk_.line()).second) continue;
    return true;
  }
  return false;
}

}  // namespace kolvex
