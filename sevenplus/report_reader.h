// Reading a 7PLUS error report: its check, the fields of its report line,
// and the missing lines of its part lists, token by token.
#ifndef KOLVEX_SEVENPLUS_REPORT_READER_H_
#define KOLVEX_SEVENPLUS_REPORT_READER_H_

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace kolvex {

class File;
class FileSystem;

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

// Checks the report's section CRC, from its first line at or after
// `startOffset` that begins "7PLUS error" to its "00" line: 0, or -7 with
// the reason in *errorText.
[[nodiscard]] int16_t verifyReportCrc(FileSystem& fileSystem,
                                      std::string_view path,
                                      int32_t startOffset,
                                      std::string* errorText);

// Reads `in` (with readLine's limit of 80) up to the first line that begins
// "7PLUS " and takes its fields. False when there is none.
bool findReportLine(File& in, ReportLine* report);

// The next token of `in`: white space skipped, then at most 19 characters
// up to the next white space (the rest of a longer token comes next).
// None at the end of the input.
std::optional<std::string> readToken(File& in);

// The missing lines that a report lists after its report line: a part
// number, that part's line numbers, FFF, the next part number, and so on,
// until a part number of 0 (the time stamp or "00" line).
class MissingLineWalk {
 public:
  explicit MissingLineWalk(File& in) : in_(in) {}

  // Reads the first part number; false when the report lists no part.
  bool start();
  // Takes the next missing line into part() and line(); *newPart when it
  // begins another part. False when the lists are done: a part number 0
  // after FFF, or the end of the report.
  bool next(bool* newPart);

  int32_t part() const { return part_; }
  int32_t line() const { return line_; }

 private:
  std::optional<int32_t> nextValue();

  File& in_;
  int32_t part_ = 0;
  int32_t line_ = 0;
};

// The lines a correction sends for a report on a file of `fileSize` bytes:
// those of MissingLineWalk, each (part, line) once, and none at or above
// the report's lines per part that lies in the file (it would be a line of
// another part). A line past the file's end is given, and ends the
// correction. An honest report lists each line once and within its part,
// and loses nothing here.
class RequestedLineWalk {
 public:
  RequestedLineWalk(File& in, uint16_t linesPerPart, int32_t fileSize)
      : walk_(in), linesPerPart_(linesPerPart), fileSize_(fileSize) {}

  bool start() { return walk_.start(); }
  // As MissingLineWalk::next; *newPart when a part began since the last
  // line taken.
  bool next(bool* newPart);

  int32_t part() const { return walk_.part(); }
  int32_t line() const { return walk_.line(); }
  // Whether the line given last lies in the file (else it ends the list).
  bool liesInFile() const;

 private:

  MissingLineWalk walk_;
  uint16_t linesPerPart_;
  int32_t fileSize_;
  std::set<std::pair<int32_t, int32_t>> taken_;
};

}  // namespace kolvex

#endif  // KOLVEX_SEVENPLUS_REPORT_READER_H_
