/*
 * Takes spool text apart again and checks it with the codec. parseParts splits the text into
 * messages and slices each into a PartMessage; decodeParts then verifies the frames and joins the
 * data bytes. The parsing steps and decodeParts report problems as non-fatal test failures and
 * carry on, so one run can show several, whereas frameIsValid and decodeDataLine only return false
 * and leave the report to their caller.
 */
#include "testing/part_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "codec/line_format.h"
#include "codec/tables.h"

namespace kolvex::testing {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::string trimEnd(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return std::string(
      text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// The line in a zero-filled line buffer, as the codec reads lines.
LineBuffer bufferOf(std::string_view line) {
  // At most size - 1 characters are copied, so the buffer keeps a zero at its end; callers that
  // care about length must check it first, since a longer line is cut here.
  LineBuffer buffer{};
  const size_t size = std::min(line.size(), buffer.size() - 1);
  std::copy_n(line.data(), size, buffer.data());
  return buffer;
}

bool lineCheckHolds(const LineBuffer& buffer) {
  return lineCheck(buffer.data()) == storedLineCheck(buffer.data());
}

// strtol needs a terminated string, hence the copy. It stops at the first character that is no
// digit and gives 0 when there is none.
long number(std::string_view text, int base) {
  return std::strtol(std::string(text).c_str(), nullptr, base);
}

// Reads by column, so " go_7+. 002 of 010" gives part 2 from column 8 and total 10 from column 15.
// The header needs at least 45 characters, because substr throws when it starts past the end.
HeaderFields headerFields(std::string_view header) {
  HeaderFields fields;
  fields.part = static_cast<int>(number(header.substr(8, 3), 10));
  fields.partCount = static_cast<int>(number(header.substr(15, 3), 10));
  fields.name = trimEnd(header.substr(19, 12));
  fields.fileSize = number(header.substr(32, 7), 10);
  fields.blockLength = static_cast<unsigned>(number(header.substr(40, 4), 16));
  fields.linesPerPart = static_cast<unsigned>(number(header.substr(45, 3), 16));
  return fields;
}

// After a wrong prefix the same number of characters is still removed; the min keeps substr from
// throwing on a line shorter than the prefix.
std::string afterPrefix(const std::string& line, std::string_view prefix) {
  EXPECT_TRUE(startsWith(line, prefix)) << line;
  return line.substr(std::min(line.size(), prefix.size()));
}

}  // namespace

std::vector<SpoolMessage> splitMessages(std::string_view spool,
                                        std::string* rest) {
  std::vector<SpoolMessage> messages;
  SpoolMessage current;
  size_t pos = 0;
  size_t messageStart = 0;
  while (pos < spool.size()) {
    const size_t end = spool.find('\n', pos);
    // A last line without its LF is not taken, so even a final "/EX" counts as cut short and lands
    // in *rest.
    if (end == std::string_view::npos) break;
    current.lines.emplace_back(spool.substr(pos, end - pos));
    pos = end + 1;
    if (current.lines.back() == "/EX") {
      messages.push_back(std::move(current));
      // The moved-from message is replaced so that the next one starts with no lines.
      current = SpoolMessage();
      messageStart = pos;
    }
  }
  if (rest) *rest = std::string(spool.substr(messageStart));
  return messages;
}

bool parsePartMessage(const SpoolMessage& message, PartMessage* part) {
  const std::vector<std::string>& lines = message.lines;
  size_t header = 0;
  // The header is searched for, not expected at a fixed index, so further lines may stand between
  // the "7PFrom: " line and it.
  while (header < lines.size() && !startsWith(lines[header], " go_7+.")) {
    ++header;
  }
  // Five lines must come before the header, and the footer and "/EX" after it. The smallest
  // message accepted has 8 lines and no data lines.
  if (lines.size() < 7 || header < 5 || header + 2 >= lines.size()) {
    ADD_FAILURE() << "not a part message of " << lines.size() << " lines";
    return false;
  }
  part->envelope = lines[0];
  // From here on a mismatch adds a test failure but parsing continues and returns true.
  part->title = afterPrefix(lines[1], "7+ File: ");
  EXPECT_EQ(lines[2], "");
  part->destination = afterPrefix(lines[3], "Destination: ");
  part->from = afterPrefix(lines[4], "7PFrom: ");
  part->header = lines[header];
  part->footer = lines[lines.size() - 2];
  part->dataLines.assign(lines.begin() + static_cast<long>(header) + 1,
                         lines.end() - 2);
  part->fields = headerFields(part->header);
  // The first 62 characters are the text; the marker and check characters after them are left out.
  part->footerText = trimEnd(std::string_view(part->footer).substr(0, 62));
  return true;
}

std::vector<PartMessage> parseParts(std::string_view spool) {
  std::string rest;
  std::vector<PartMessage> parts;
  for (const SpoolMessage& message : splitMessages(spool, &rest)) {
    PartMessage part;
    // A message that fails to parse is left out, which moves later parts to lower indexes.
    if (parsePartMessage(message, &part)) parts.push_back(std::move(part));
  }
  EXPECT_EQ(rest, "");
  return parts;
}

bool frameIsValid(std::string_view line) {
  // The length is tested first because bufferOf would hide a wrong one by cutting or zero-filling.
  if (line.size() != static_cast<size_t>(kLineLength)) return false;
  LineBuffer buffer = bufferOf(line);
  return headerCheck(buffer.data(), 0) == 1 && lineCheckHolds(buffer);
}

// *bytes and *lineNumber are written only on success. The result is a full line of bytes,
// including any zero padding of the last one.
bool decodeDataLine(std::string_view line, std::string* bytes,
                    int* lineNumber) {
  if (line.size() != static_cast<size_t>(kLineLength)) return false;
  const LineBuffer buffer = bufferOf(line);
  uint16_t storedCrc = 0;
  uint16_t number = 0;
  lineValues(buffer.data(), &storedCrc, &number);
  if (storedCrc != dataCrc(buffer.data()) || !lineCheckHolds(buffer)) {
    return false;
  }
  uint8_t data[kLineDataBytes];
  decodeLineBytes(buffer.data(), data);
  bytes->assign(reinterpret_cast<const char*>(data), sizeof data);
  *lineNumber = number;
  return true;
}

std::string decodeParts(const std::vector<PartMessage>& parts) {
  std::string content;
  long fileSize = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const PartMessage& part = parts[i];
    SCOPED_TRACE("part " + std::to_string(i + 1));
    EXPECT_TRUE(frameIsValid(part.header)) << part.header;
    EXPECT_TRUE(frameIsValid(part.footer)) << part.footer;
    EXPECT_EQ(part.fields.part, static_cast<int>(i + 1));
    EXPECT_EQ(part.fields.partCount, static_cast<int>(parts.size()));
    EXPECT_EQ(part.fields.blockLength, part.dataLines.size() * 64);
    fileSize = part.fields.fileSize;
    for (size_t n = 0; n < part.dataLines.size(); ++n) {
      std::string bytes;
      int lineNumber = -1;
      // A line that fails adds no bytes, so what follows it moves forward in the content;
      // lineNumber stays -1 and fails the next check as well.
      EXPECT_TRUE(decodeDataLine(part.dataLines[n], &bytes, &lineNumber))
          << "line " << n;
      // The expected number wraps after 511: the line at index 512 carries 0.
      EXPECT_EQ(lineNumber, static_cast<int>(n % 512));
      content += bytes;
    }
  }
  // The size is taken from the last part. A 100-byte file decodes to 124 bytes, and bytes 100 to
  // 123 must be zero before they are cut off. Content shorter than the size is returned as it is.
  if (static_cast<long>(content.size()) >= fileSize) {
    EXPECT_EQ(content.find_first_not_of('\0', static_cast<size_t>(fileSize)),
              std::string::npos)
        << "padding is not zero";
    content.resize(static_cast<size_t>(fileSize));
  }
  return content;
}

uint16_t crcOfLines(const std::vector<std::string>& lines) {
  uint16_t crc = 0;
  for (const std::string& line : lines) {
    for (char c : line) crc = crcStep(crc, static_cast<uint8_t>(c));
    // The lines are stored without their LF, so it is fed in here; the result equals sectionCrcOf
    // on the joined text.
    crc = crcStep(crc, '\n');
  }
  return crc;
}

}  // namespace kolvex::testing
