/*
 * Reads the fields of a header line into a PartHeader and judges the file name it carries. The
 * scan reports how many fields it found and whether the text fields fit, and leaves it to the
 * caller to decide if the values make sense.
 */
#include "sevenplus/part_header.h"

#include "codec/line_format.h"
#include "platform/dos_path.h"
#include "sevenplus/field_scan.h"

namespace kolvex {

namespace {

// Scans the fields in order and stops at the first that is not there.
int scanFields(FieldScanner& scan, PartHeader* header, bool* fits) {
  int32_t number = 0;
  std::string word;
  // The limits are those of the 16-bit field, so the cast below loses nothing.
  if (!scan.readDecimal(INT16_MIN, INT16_MAX, &number)) return 0;
  header->partNumber = static_cast<int16_t>(number);
  if (!scan.readWord(kMaxTextField, &word, fits)) return 1;  // "of"
  if (!scan.readDecimal(INT16_MIN, INT16_MAX, &number)) return 2;
  header->totalParts = static_cast<int16_t>(number);
  if (!scan.readWord(kMaxFileNameField, &header->fileName, fits)) return 3;
  header->fileName = lowerCase(header->fileName);
  if (!scan.readDecimal(INT32_MIN, INT32_MAX, &header->fileSize)) return 4;
  if (!scan.readWord(kMaxTextField, &word, fits)) return 5;
  // Hexadecimal without a prefix: "140" gives 320, the block length of 5 lines.
  header->blockLength = parseHex(word);
  if (!scan.readWord(kMaxTextField, &word, fits)) return 6;
  header->linesPerPart = parseHex(word);
  if (!scan.readWord(kMaxTextField, &word, fits)) return 7;  // "(7PLUS"
  if (!scan.readWord(kMaxTextField, &word, fits)) return 8;  // "v2.0)"
  if (!scan.readWord(kMaxTextField, &header->marker, fits)) return 9;
  return kHeaderFieldCount;
}

}  // namespace

int scanHeaderFields(std::string_view line, PartHeader* header, bool* fits) {
  // substr would throw on a line shorter than 8 characters, so such a line scans as empty and
  // yields 0 fields.
  FieldScanner scan(line.size() > 8 ? line.substr(8) : std::string_view());
  return scanFields(scan, header, fits);
}

bool isUnsafeHeaderName(std::string_view name) {
  // Catches the empty name and names such as ".zip".
  if (cutAtFirstDot(name).empty()) return true;
  if (name.find_first_of("\\/:") != std::string_view::npos) return true;
  return name.find("..") != std::string_view::npos;
}

}  // namespace kolvex
