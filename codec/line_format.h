// The 69-character 7PLUS line: data lines, header and footer frames, their
// check values, and the readers of 7PLUS text.
#ifndef KOLVEX_CODEC_LINE_FORMAT_H_
#define KOLVEX_CODEC_LINE_FORMAT_H_

#include <array>
#include <cstdint>
#include <string_view>

namespace kolvex {

class File;

inline constexpr int kLineLength = 69;      // characters of every 7PLUS line
inline constexpr int kLineDataBytes = 62;   // file bytes one data line carries
inline constexpr int kDataChars = 64;       // positions 0-63 hold the data
inline constexpr int kValuePos = 64;        // 64-66: line number and data CRC
inline constexpr int kHeaderCheckPos = 66;  // header check character
inline constexpr int kLineCheckPos = 67;    // 67-68: the line check
inline constexpr int kMaxLinesPerPart = 512;
inline constexpr int kReadLineMax = 80;     // every caller of readLine uses it
// The check marker of header and footer lines, at positions 62-65.
inline constexpr char kCheckMarker[] = "\xB0\xB1\xB2\xDB";
inline constexpr int kMarkerPos = 62;

// A line buffer: up to 80 characters, the terminating NUL, and spare zero
// bytes so that reads of the fixed positions 0-70 never leave it.
// readLine leaves every byte after the terminator zero.
inline constexpr int kLineBufferSize = 88;
using LineBuffer = std::array<char, kLineBufferSize>;

// Every function below takes a NUL-terminated line in a LineBuffer (or an
// array at least that large) and reads or writes only inside it.

// CRC of positions 0 to 63, low 14 bits.
uint16_t dataCrc(const char* line);
// CRC of positions 66 down to 0, low 15 bits.
uint16_t lineCheck(const char* line);
// Decodes positions 64-66: *storedCrc = value & 0x3FFF, *lineNumber =
// value >> 14 (0 to 615 for code characters, up to 729 with foreign ones).
void lineValues(const char* line, uint16_t* storedCrc, uint16_t* lineNumber);
// 216 * digit(68) + digit(67).
uint16_t storedLineCheck(const char* line);
// Writes the line check of positions 66-0 at 67 and 68 and a NUL at 69.
// REQUIRES: the line has at least 67 characters.
void writeLineCheck(char* line);

// A data line's check values in one pass over it: the data CRC and the
// line check computed, and the values stored in the line beside them.
struct LineChecks {
  uint16_t dataCrc;          // computed, positions 0-63, low 14 bits
  uint16_t storedCrc;        // as lineValues reads them
  uint16_t lineNumber;
  uint16_t lineCheck;        // computed, positions 66-0, low 15 bits
  uint16_t storedLineCheck;  // positions 67 and 68
};
LineChecks lineChecks(const char* line);

// Builds the data line (69 characters and a NUL) for 62 bytes and a line
// number (stored modulo 512).
void encodeLine(const uint8_t* bytes, int lineNumber, char* out);
// Builds `count` data lines for count * 62 bytes, numbered from
// `firstLineNumber`, each as 69 characters and an LF (70 bytes, no NUL),
// one after the other at `out`.
void encodeLines(const uint8_t* bytes, int count, int firstLineNumber,
                 char* out);
// The 62 bytes a data line carries.
void decodeLineBytes(const char* line, uint8_t* bytes);
// Writes the first `count` (0 to 62) of the line's bytes to `out`.
void decodeLine(const char* line, int count, File& out);

// Header check character. Finds the first 0xB0 0xB1 in the line (at p);
// value = CRC of positions 0 to p+3, modulo 216. mode 0: returns 1 when the
// character at p+4 decodes to value, else 0. Other modes: stores the
// character of value at p+4 and returns value. No 0xB0 0xB1, or no
// character at p+4 before the terminator: returns 0 and writes nothing.
uint16_t headerCheck(char* line, int mode);

// Reads the next non-empty line into `buffer`: CR and LF before it are
// skipped; it ends after its line end (stored as one LF), after `max`
// characters, or at the end of input. Returns the buffer, or nullptr (the
// buffer untouched) when the input ends or fails before any character.
// A max above 80 reads as 80, below 1 as 1.
const char* readLine(LineBuffer& buffer, int max, File& in);

// The 16-bit value of the hexadecimal number at the start of `text`, read
// as "%x" reads it after every leading '0' is skipped; 0 when there is none.
uint16_t parseHex(std::string_view text);

}  // namespace kolvex

#endif  // KOLVEX_CODEC_LINE_FORMAT_H_
