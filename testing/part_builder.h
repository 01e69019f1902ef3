// 7PLUS part files and correction files built from bytes with the line
// codec, with verbs that damage them the ways transit does, for decoder
// tests and benchmarks.
#ifndef KOLVEX_TESTING_PART_BUILDER_H_
#define KOLVEX_TESTING_PART_BUILDER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kolvex::testing {

// The fields of a header line.
struct HeaderFields {
  int part = 1;
  int totalParts = 1;
  std::string name = "TEST.ZIP";
  long fileSize = 0;
  int blockLength = 0;
  int linesPerPart = 0;
};

// A header line (69 characters, no line end) with its check characters.
std::string headerLine(const HeaderFields& fields);
// Any 62 characters of text framed like a header or footer line: the check
// marker, the header check character and the line check.
std::string framedLine(std::string_view text62);
// The footer line " stop_7+. (NAME) [time]" framed.
std::string footerLine(std::string_view footerName, uint32_t time);
// The data line for 62 bytes (fewer are padded with zero bytes).
std::string dataLine(std::string_view bytes, int lineNumber);

// A file cut into parts as the part encoder cuts it. Lines are kept
// without line ends: line 0 of a part is its header, data line n is line
// n + 1, and the footer is the last line.
class PartBuilder {
 public:
  PartBuilder(std::string_view bytes, std::string headerName, int linesPerPart,
              uint32_t time);

  int partCount() const { return static_cast<int>(parts_.size()); }
  // NAME.7PL for a file of one part, else NAME.P01 ...
  std::string partFileName(int part) const;
  std::vector<std::string>& lines(int part) { return parts_[part - 1]; }
  const std::vector<std::string>& lines(int part) const {
    return parts_[part - 1];
  }
  // The part as stored: its lines, each with "\n", dropped lines left out.
  std::string partText(int part) const;
  // The part as a request message of the BBS, titled with its file name.
  std::string partMessage(int part) const;

  // Damage verbs; `line` counts as in lines().
  void damageChar(int part, int line, int column, char replacement = ' ');
  void insertChar(int part, int line, int column, char extra = 'x');
  void deleteChar(int part, int line, int column);
  void dropLine(int part, int line);
  // Puts `text` on a line of its own before line `line` (as a line of
  // another part that strayed in); the lines keep their numbers in lines().
  void insertLine(int part, int line, std::string_view text);
  // Gives part 1 a long-name line: its header in the short form (a '*' for
  // the check marker's last byte, no line check) with the framed line
  // "/longName/" after it, both in lines(1)[0].
  void setLongName(std::string_view longName);

  // The correction file (as stored) that carries the given data lines,
  // {part, line number} in increasing order.
  std::string correctionText(
      const std::vector<std::pair<int, int>>& corrected) const;

  const std::string& bytes() const { return bytes_; }
  const std::string& headerName() const { return headerName_; }
  int linesPerPart() const { return linesPerPart_; }

 private:
  std::string bytes_;
  std::string headerName_;
  int linesPerPart_;
  uint32_t time_;
  std::vector<std::vector<std::string>> parts_;
};

// `size` bytes from a seeded generator: the same for the same seed.
std::string randomBytes(size_t size, uint32_t seed);

// The CRC of the lines as a section trailer computes it (each line with
// its "\n").
uint16_t sectionCrcOf(std::string_view text);

}  // namespace kolvex::testing

#endif  // KOLVEX_TESTING_PART_BUILDER_H_
