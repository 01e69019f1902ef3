// Finding the checked sections of any text (error reports and corrections,
// alone or in saved mail), and taking corrected lines into a gathered file.
#ifndef KOLVEX_SEVENPLUS_SECTION_SCAN_H_
#define KOLVEX_SEVENPLUS_SECTION_SCAN_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "sevenplus/correction_reader.h"
#include "sevenplus/part_collector.h"

namespace kolvex {

class File;
class FileSystem;

// The byte offsets of the lines of `in` (read from its start with the plain
// 79-character reader) that begin with `prefix`.
std::vector<int64_t> findLineStarts(File& in, std::string_view prefix);

// A corrected line that passed its checks, decoded.
struct CorrectionLine {
  int32_t part = 0;
  int32_t line = 0;
  LineBytes bytes{};
};

// One correction section of a text.
struct CorrectionSection {
  CorrectionFile head;  // name, size, lines per part and time stamp
  std::vector<CorrectionLine> lines;
  int damagedLines = 0;  // corrected lines that failed their checks
};

struct CorrectionScan {
  std::vector<CorrectionSection> sections;  // those that passed their check
  int damagedSections = 0;  // sections that failed their CRC check
};

// Reads every correction section of the text file `path` on `fileSystem`:
// each line that begins "7PLUS corr" starts one, checked by its section CRC.
CorrectionScan scanCorrections(FileSystem& fileSystem, std::string_view path);

// True when `section` corrects `file`: the same file name (in any case), and
// a size, lines per part and time stamp that agree with the file's where
// both have one (0 is none).
bool correctsFile(const CorrectionSection& section, const GatheredFile& file);

// Puts each corrected line of `section` that `file` lacks into its part.
// REQUIRES: correctsFile(section, *file). Returns the lines taken.
int applyCorrection(const CorrectionSection& section, GatheredFile* file);

}  // namespace kolvex

#endif  // KOLVEX_SEVENPLUS_SECTION_SCAN_H_
