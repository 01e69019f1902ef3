// Gathering the parts of 7PLUS files from any texts (saved mail, a capture
// of a terminal session, stored parts): every part found, in any order, and
// the copies of a part merged line by line, so that a line good in any copy
// counts.
#ifndef KOLVEX_SEVENPLUS_PART_COLLECTOR_H_
#define KOLVEX_SEVENPLUS_PART_COLLECTOR_H_

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "codec/line_format.h"
#include "platform/dos_time.h"
#include "sevenplus/part_header.h"

namespace kolvex {

class File;
class PartReader;
struct HeaderLine;

// The bytes one data line carries.
using LineBytes = std::array<uint8_t, kLineDataBytes>;

// The lines of one part gathered so far. Only the lines that came are held.
class GatheredPart {
 public:
  GatheredPart() = default;
  explicit GatheredPart(int lineCount) : slots_(lineCount, kNoLine) {}

  int lineCount() const { return static_cast<int>(slots_.size()); }
  bool seen() const { return !slots_.empty(); }
  bool has(int line) const {
    return line >= 0 && line < lineCount() && slots_[line] != kNoLine;
  }
  // REQUIRES: has(line).
  const LineBytes& bytes(int line) const { return lines_[slots_[line]]; }
  int missingCount() const {
    return lineCount() - static_cast<int>(lines_.size());
  }
  // Keeps line `line` unless the part has it already or has no such line.
  // Returns whether it was kept.
  bool take(int line, const LineBytes& bytes);
  // Takes every line of `other` that this part lacks.
  void merge(GatheredPart&& other);

 private:
  static constexpr uint16_t kNoLine = UINT16_MAX;
  std::vector<uint16_t> slots_;  // by line number: index into lines_
  std::vector<LineBytes> lines_;
};

// A run of missing lines: lines first to last of part `part`.
struct MissingRun {
  int part = 0;
  int first = 0;
  int last = 0;
};

// A version of a file that was passed over for another of the same name.
struct PassedVersion {
  int32_t fileSize = 0;
  FileTime time = 0;      // 0: its parts carried no time stamp
  bool complete = false;  // every line of it came
  int copies = 0;         // copies of its parts read
};

// One 7PLUS file as far as its parts came.
struct GatheredFile {
  // The fields every part's header shares (the file name in lower case),
  // with part number 1 and part 1's block length.
  PartHeader header;
  FileTime time = 0;  // the footers' time stamp; 0 when none carried one
  // For the error report: part 1's long name, or its file name when the
  // long-name line could not be read; empty when part 1 announced none or
  // did not come.
  std::string longName;
  std::vector<GatheredPart> parts;  // part n at n - 1; unseen ones empty
  int copies = 0;                   // copies of parts read
  int damagedLines = 0;      // lines of those copies that were no good line
                             // of their part
  int repairedLines = 0;     // lines of those copies taken repaired
  int olderVersions = 0;     // versions of the file with older time stamps
  int copiesPassedOver = 0;  // copies of those, and undated ones beside them
  // Every other version of the name, older or undated, oldest first.
  std::vector<PassedVersion> passedOver;
  bool tookUndated = false;  // copies without a time stamp were merged in

  int partCount() const { return header.totalParts; }
  int missingCount() const;
  bool complete() const { return missingCount() == 0; }
  // Every run of missing lines, parts and lines in increasing order; a part
  // that did not come is one run of all its lines.
  std::vector<MissingRun> missingRuns() const;
};

// The data lines of part `part` of the file that `header` describes.
int linesInPart(const PartHeader& header, int part);

// True when a header line can be trusted to place a part: its checks are
// right (after repair), its ten fields are there, and they add up as the
// encoder writes them: part number, part count (1 to 255), lines per part
// (1 to 512), a size that needs that many parts, and the block length of
// that part. A damaged part number would put good lines into another part.
bool isSoundHeader(const HeaderLine& header);

// A part whose header line lost the eighth bit of every character.
struct StrippedPart {
  std::string fileName;  // as its header names it, lower case
  int part = 0;
};

// What the reading passed over, besides lines.
struct GatherCounts {
  int partsFound = 0;
  int strippedHeaders = 0;  // header lines that lost their eighth bit
  // Header lines beyond repair or not adding up, and lines that begin as a
  // header does but are plain ASCII without a check marker that lost its
  // eighth bit (a header quoted in a text).
  int damagedHeaders = 0;
};

// Reads texts one after the other and gathers the parts of every 7PLUS file
// in them. Memory: the bytes of the good lines, and a line index of 1 KiB
// for every part of every file found.
class PartCollector {
 public:
  // Reads every part in `in` (text mode; a part ends at its footer, at the
  // next header, at a message's "/EX" line or at the end of the text).
  void addText(File& in);

  // Every file found, each once, in the order of their names. Parts of one
  // name with another size, shape or time stamp are versions of one file:
  // only the newest (by the footers' time stamp) is kept, and copies
  // without a time stamp only where no other dated version has their
  // shape. Where no version is dated, the one with the fewest lines missing
  // is kept.
  std::vector<GatheredFile> takeFiles();

  const GatherCounts& counts() const { return counts_; }
  // Every part found whose header lost its eighth bit, in the order read.
  const std::vector<StrippedPart>& strippedParts() const {
    return strippedParts_;
  }

 private:
  // Files apart by their header fields and time stamp.
  using Key = std::tuple<std::string, int32_t, int16_t, uint16_t, FileTime>;

  void readPart(PartReader& reader, const HeaderLine& header);

  std::map<Key, GatheredFile> files_;
  GatherCounts counts_;
  std::vector<StrippedPart> strippedParts_;
};

}  // namespace kolvex

#endif  // KOLVEX_SEVENPLUS_PART_COLLECTOR_H_
