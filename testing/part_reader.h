// Reading spool files back in tests: messages, part messages, their header
// and footer frames and data lines.
#ifndef KOLVEX_TESTING_PART_READER_H_
#define KOLVEX_TESTING_PART_READER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kolvex::testing {

// One message of a spool file: its lines without their LF, from the envelope
// line to the "/EX" line.
struct SpoolMessage {
  std::vector<std::string> lines;
};

// Splits spool text into its messages, each ending with a "/EX" line. What
// follows the last one (a message cut short) goes to *rest.
std::vector<SpoolMessage> splitMessages(std::string_view spool,
                                        std::string* rest = nullptr);

// The fields of a 7PLUS header line.
struct HeaderFields {
  int part = 0;
  int partCount = 0;
  std::string name;  // blanks at its end cut
  long fileSize = 0;
  unsigned blockLength = 0;
  unsigned linesPerPart = 0;
};

// A part message read back.
struct PartMessage {
  std::string envelope;
  std::string title;        // after "7+ File: "
  std::string destination;  // after "Destination: "
  std::string from;         // after "7PFrom: "
  std::string header;       // the 69 characters of each
  std::string footer;
  std::vector<std::string> dataLines;
  HeaderFields fields;
  std::string footerText;  // the footer's text, blanks at its end cut
};

// Parses a part message. Adds a test failure and returns false when its
// lines are not in the order of a part message.
bool parsePartMessage(const SpoolMessage& message, PartMessage* part);
// Every message of `spool` as part messages; a test failure for any other.
std::vector<PartMessage> parseParts(std::string_view spool);

// True when a header or footer line passes its header check character and
// its line check.
bool frameIsValid(std::string_view line);
// Decodes a data line whose data CRC and line check hold: its 62 bytes and
// its line number. False for a line that fails a check.
bool decodeDataLine(std::string_view line, std::string* bytes, int* lineNumber);

// Checks every part (frames, line numbers from 0, block length, part
// numbers in order) with test failures, and returns the bytes the data lines
// carry, cut to the header's file size.
std::string decodeParts(const std::vector<PartMessage>& parts);

// The section CRC of `lines` (each followed by an LF), computed from 0.
uint16_t crcOfLines(const std::vector<std::string>& lines);

}  // namespace kolvex::testing

#endif  // KOLVEX_TESTING_PART_READER_H_
