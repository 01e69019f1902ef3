#include "codec/section_crc.h"

#include <cstring>
#include <memory>

#include "codec/crc_run.h"
#include "codec/line_format.h"
#include "platform/file.h"

namespace kolvex {
namespace {

constexpr int16_t kFailure = -7;
constexpr char kNotFoundText[] =
    "Failure when trying CRC. File not not found\n";
constexpr char kNoStartText[] = "Failure CRC no start found in\n";
constexpr char kNoEndText[] = "Failure CRC no end found in\n";
constexpr char kNoTrailerText[] = "Bad CRC. Wrong version ??\n";
constexpr char kCorruptedText[] = "Is corrupted\n";
constexpr std::string_view kTrailerPrefix = "CRC ";

std::string_view lineText(const LineBuffer& buffer) {
  return std::string_view(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

bool beginsWith(const LineBuffer& buffer, std::string_view prefix) {
  return lineText(buffer).starts_with(prefix);
}

// Reads the next line; false at the end of input. *last tells that the line
// ran into the end of input (a last line without line end).
bool nextLine(LineBuffer& buffer, File& in, bool* last) {
  if (readLine(buffer, kReadLineMax, in) == nullptr) return false;
  *last = !lineText(buffer).ends_with('\n') && in.atEnd();
  return true;
}

int16_t fail(std::string* errorText, const char* text) {
  *errorText = text;
  return kFailure;
}

// Finds the start line and runs the CRC to the end line, which stays in
// `buffer`. False, with the reason in *errorText, when either is missing.
bool crcOfSection(File& in, std::string_view startPrefix,
                  std::string_view endPrefix, LineBuffer& buffer, uint16_t* crc,
                  std::string* errorText) {
  bool last = false;
  for (;;) {
    if (!nextLine(buffer, in, &last)) {
      *errorText = kNoStartText;
      return false;
    }
    if (beginsWith(buffer, startPrefix)) break;
    if (last) {
      *errorText = kNoStartText;
      return false;
    }
  }
  *crc = 0;
  for (;;) {
    const std::string_view line = lineText(buffer);
    *crc = crcForward(*crc, line.data(), static_cast<int>(line.size()));
    if (beginsWith(buffer, endPrefix)) return true;
    // A last line without line end is neither added nor compared.
    if (!nextLine(buffer, in, &last) || last) {
      *errorText = kNoEndText;
      return false;
    }
  }
}

int16_t appendTrailer(FileSystem& fileSystem, std::string_view path,
                      uint16_t crc, std::string* errorText) {
  std::unique_ptr<File> out;
  if (!openFile(fileSystem, path, OpenMode::kAppend, Translation::kText,
                kDefaultBufferSize, &out)
           .ok()) {
    return fail(errorText, kNotFoundText);
  }
  out->print("CRC %04X\n", crc);
  if (!out->close().ok()) return fail(errorText, kNotFoundText);
  return 0;
}

}  // namespace

int16_t sectionCrc(FileSystem& fileSystem, std::string_view path,
                   std::string_view startPrefix, std::string_view endPrefix,
                   int mode, int32_t startOffset, std::string* errorText) {
  std::unique_ptr<File> in;
  if (!openFile(fileSystem, path, OpenMode::kRead, Translation::kText,
                kDefaultBufferSize, &in)
           .ok()) {
    return fail(errorText, kNotFoundText);
  }
  // A failed seek leaves the stream failed, so no start line is found.
  if (startOffset != 0) in->seek(startOffset);

  LineBuffer buffer{};
  uint16_t crc = 0;
  if (!crcOfSection(*in, startPrefix, endPrefix, buffer, &crc, errorText)) {
    return kFailure;
  }
  // Without a line after the end line the buffer keeps the end line.
  readLine(buffer, kReadLineMax, *in);
  in.reset();

  if (mode == kSectionAppend) {
    return appendTrailer(fileSystem, path, crc, errorText);
  }
  if (!beginsWith(buffer, kTrailerPrefix))
    return fail(errorText, kNoTrailerText);
  if (parseHex(lineText(buffer).substr(kTrailerPrefix.size())) != crc) {
    return fail(errorText, kCorruptedText);
  }
  return 0;
}

}  // namespace kolvex
