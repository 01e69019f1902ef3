// Reading an error report as the correction writer needs it: the fields of
// its report line and the tokens of its part lists.
#ifndef KOLVEX_SEVENPLUS_REPORT_LINE_H_
#define KOLVEX_SEVENPLUS_REPORT_LINE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kolvex {

class File;

inline constexpr size_t kReportFieldsStart =
    20;  // after "7PLUS error report: "
inline constexpr size_t kMaxReportNameLength = 12;
inline constexpr size_t kMaxLongNameLength = 66;
inline constexpr size_t kMaxTokenLength = 19;

struct ReportLine {
  std::string name;           // at most 12 characters, as written
  uint16_t linesPerPart = 0;  // the hex field
  int32_t size = 0;           // 0 when the line has none
};

// The fields of a report line from its character 20 on, read as the
// formatted scans "%12s %s /%66[^/]/ %ld" and, without a long name,
// "%s %s %ld" (whose third field gives the size) read them.
ReportLine parseReportLine(std::string_view line);

// The next token of `in`: white space skipped, then at most 19 characters
// up to the next white space (the rest of a longer token comes next).
// None at the end of the input.
std::optional<std::string> readToken(File& in);

}  // namespace kolvex

#endif  // KOLVEX_SEVENPLUS_REPORT_LINE_H_
