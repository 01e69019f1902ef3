// Reading 7PLUS parts from text: finding a part's header line, reading and
// repairing the header, its long-name line, its data lines and its footer,
// and telling where the part ends. The text may be a stored part file or
// anything that holds parts: saved mail with other messages between them,
// CR LF line ends, parts in any order and parts that come twice.
#ifndef KOLVEX_SEVENPLUS_PART_READER_H_
#define KOLVEX_SEVENPLUS_PART_READER_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "codec/line_format.h"
#include "platform/dos_time.h"
#include "platform/file.h"
#include "sevenplus/data_line.h"
#include "sevenplus/part_header.h"

namespace kolvex {

// A header line as read, with its fields.
struct HeaderLine {
  std::string text;         // as read (its LF kept), repaired if it could be
  bool checkRight = false;  // its header check character is right (now)
  PartHeader fields;
  int fieldCount = 0;  // how many of the ten fields could be scanned
  bool fits = true;    // no field is longer than its field may be

  // The check marker's first three bytes are missing: the text lost its
  // eighth bit on the way.
  bool bitEightStripped() const {
    return text.find("\xB0\xB1\xB2") == std::string::npos;
  }
  // A '*' in the marker field announces a long-name line after the header.
  bool announcesLongName() const {
    return fields.marker.size() >= 4 && fields.marker[3] == '*';
  }
};

// The line after a header that announces a long name.
struct LongNameLine {
  std::string text;  // as read; empty when the text ended first
  // It follows a header of the short form (67 characters) and passes the
  // header check, or has '/' at position 66.
  bool valid = false;
  std::string name;  // the text after a leading '/' up to the next, when valid
};

// True when the header of part `part` fails the tests that make a header
// corrupted: fewer than ten fields or one too long, a wrong check character,
// and any field that differs from part 1's header `reference` (the part
// count, the file name in any case, the size, the lines per part, and the
// block length, which in the last part must be that of the file's rest).
// Part 1 is its own reference and must carry part number 1, at least one
// part and a size of 0 or more.
bool isCorruptedHeader(const HeaderLine& header, int part,
                       const PartHeader& reference);

// The number of the part's last data line, from its block length.
inline int lastLineOf(const PartHeader& header) {
  return header.blockLength / kBlockLengthPerLine - 1;
}

// Takes a header line as read (its LF kept), as findHeader does: a wrong
// check character repaired where it can be, then the fields scanned.
void takeHeaderLine(std::string_view line, HeaderLine* header);

// The time stamp of a footer line as read, as takeFooterLine gives it.
void takeFooterText(std::string_view line, FileTime* time);

// Takes a footer line as read. One that carries a time stamp ('[') and
// fails its check is repaired where it can be; *time becomes the stamp when
// the check is right, else 0. Returns whether the line as read carried one.
bool takeFooterLine(LineBuffer& line, FileTime* time);

// Where a part's text ends, besides at its footer line and at the end of the
// text.
enum class PartBounds {
  kStoredPart,  // a stored part file holds one part: nothing else ends it
  kAnyText,     // also the next header line and a message's "/EX" line
};

// What the next line of a part's text is.
enum class PartLine {
  kData,    // a good data line (repaired where it could be), with its number
  kBad,     // a line that is no good data line
  kFooter,  // the part's footer line
  kEnd,     // the part ended without a footer
};

class PartReader {
 public:
  PartReader(File& in, PartBounds bounds) : in_(in), bounds_(bounds) {}

  // Reads on to the next header line of a part, with the plain 79-character
  // reader, and takes it: a wrong check character is repaired where it can
  // be, then the fields are scanned. False when the text ends first.
  bool findHeader(HeaderLine* header);

  // Reads the line after `header`, which announces a long name.
  LongNameLine readLongName(const HeaderLine& header);

  // Reads the next line of the part into `line` (with readLine's limit of
  // 80): a data line (*lineNumber is its number), a bad line, the footer
  // line, or the part's end. Where the bounds let a header line end the
  // part, the next findHeader takes that line.
  PartLine nextLine(LineBuffer& line, uint16_t* lineNumber) {
    if (!readLine(line, kReadLineMax, in_)) return PartLine::kEnd;
    if (std::memcmp(line.data(), kFooterPrefix.data(), kFooterPrefix.size()) ==
        0) {
      return PartLine::kFooter;
    }
    if (bounds_ == PartBounds::kAnyText && endsPart(line))
      return PartLine::kEnd;
    bool repaired = false;
    if (!acceptDataLine(line, lineNumber, &repaired)) return PartLine::kBad;
    if (repaired) ++repairedLines_;
    return PartLine::kData;
  }

  File& input() { return in_; }
  // The data lines that nextLine gave repaired, so far.
  int repairedLines() const { return repairedLines_; }

 private:
  // A header line (kept for findHeader) or an "/EX" line.
  bool endsPart(const LineBuffer& line);

  File& in_;
  PartBounds bounds_;
  std::string pendingHeader_;  // a header line that ended the last part
  int repairedLines_ = 0;
};

// Walks the data lines of one part to its end (its footer, or where the
// reader says it ends) and tells `visitor` what it finds, in order:
//   visitor.badLine()                    a line that is no good data line of
//                                        the part
//   visitor.missingLines(first, last)    lines first to last did not come
//   visitor.goodLine(line, number)       the next line of the part
//   visitor.footer(line)                 the footer line, as read
// A line numbered at or below one taken already (a repeated or out-of-order
// line), or beyond `lastLine`, is passed over. Missing lines after the last
// one that came are told at the end, up to `lastLine`. Returns whether a
// footer came. The visitor's calls are resolved at compile time, so the
// walk costs no indirect call per line.
//
// A line number alone does not tie a line to its part: a line of another
// part can stray into the text. So a line that jumps ahead (past the line
// after the last one taken) is held until the next good line tells: one
// that goes on past it, or the part's end, confirms it; one that falls back
// into the gap it left shows it to be a stray, dropped as a bad line, and
// the walk goes on from the gap; any other (a different line of the same
// number, or one at or below the last taken) tells neither, and the held
// line is dropped too, its number left missing unless a line confirms it
// later. A text whose numbers only go up is walked as if nothing were held.
template <typename Visitor>
bool walkDataLines(PartReader& reader, int lastLine, Visitor& visitor) {
  LineBuffer line;
  LineBuffer held;
  int heldNumber = -1;  // the line held, when it is above prevLine + 1
  int prevLine = -1;
  auto takeHeld = [&] {
    visitor.missingLines(prevLine + 1, heldNumber - 1);
    visitor.goodLine(held, heldNumber);
    prevLine = heldNumber;
    heldNumber = -1;
  };
  bool footer = false;
  while (true) {
    uint16_t lineNumber = 0;
    const PartLine kind = reader.nextLine(line, &lineNumber);
    if (kind == PartLine::kEnd) break;
    if (kind == PartLine::kFooter) {
      if (heldNumber >= 0) takeHeld();
      visitor.footer(line);
      footer = true;
      break;
    }
    if (kind == PartLine::kBad) {
      visitor.badLine();
      continue;
    }
    const int number = lineNumber;
    if (number > lastLine) continue;
    if (heldNumber >= 0) {
      if (number > heldNumber) {
        takeHeld();  // the next line goes on past the held one
      } else if (number == heldNumber &&
                 std::memcmp(line.data(), held.data(), kDataChars) == 0) {
        continue;  // the held line again
      } else {
        // It falls back into the gap, or it tells neither: the held line
        // is dropped, and so is a different line of its number.
        const bool sameNumber = number == heldNumber;
        heldNumber = -1;
        visitor.badLine();
        if (sameNumber) {
          visitor.badLine();
          continue;
        }
      }
    }
    if (number == prevLine + 1) {
      visitor.goodLine(line, number);
      prevLine = number;
    } else if (number > prevLine + 1) {
      held = line;
      heldNumber = number;
    }
  }
  if (heldNumber >= 0) takeHeld();
  if (prevLine < lastLine) visitor.missingLines(prevLine + 1, lastLine);
  return footer;
}

}  // namespace kolvex

#endif  // KOLVEX_SEVENPLUS_PART_READER_H_
