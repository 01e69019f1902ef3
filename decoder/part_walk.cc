// The walk over the parts: opening each part and testing its header line
// against part 1's.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "codec/line_format.h"
#include "codec/line_repair.h"
#include "decoder/correction_file.h"
#include "decoder/header_name.h"
#include "decoder/join_walk.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/line_input.h"
#include "server/run_context.h"

namespace kolvex {

namespace {

constexpr int kMaxParts = 255;
constexpr size_t kMaxLongName = 64;

LineBuffer toLineBuffer(std::string_view text) {
  LineBuffer buffer{};
  const size_t length =
      std::min(text.size(), static_cast<size_t>(kLineBufferSize - 1));
  std::memcpy(buffer.data(), text.data(), length);
  return buffer;
}

// The block length the last part must carry: 64 per line that the file's
// remaining bytes need. 0 when there is no such length.
int32_t lastBlockLength(const PartHeader& reference) {
  const int32_t capacity = int32_t{reference.linesPerPart} * kLineDataBytes;
  if (capacity == 0) return 0;
  int32_t bytes = reference.fileSize % capacity;
  if (bytes == 0) bytes = capacity;
  return (bytes + kLineDataBytes - 1) / kLineDataBytes * 64;
}

// The tests that make a header corrupted. Part 1 is its own reference and
// must carry part number 1, at least one part and a size of 0 or more.
bool isCorruptedHeader(const JoinWalk& walk, const PartHeader& header,
                       int fields, bool fits, bool checkRight) {
  if (fields < kHeaderFieldCount || !fits) return true;
  if (header.marker.size() == 5 && !checkRight) return true;
  const bool first = walk.part == 1;
  if (first && (header.partNumber != 1 || header.totalParts < 1 ||
                header.fileSize < 0)) {
    return true;
  }
  const PartHeader& reference = first ? header : walk.reference;
  if (header.totalParts != reference.totalParts ||
      !equalsIgnoringCase(header.fileName, reference.fileName) ||
      header.fileSize != reference.fileSize ||
      header.linesPerPart != reference.linesPerPart) {
    return true;
  }
  if (walk.part == reference.totalParts) {
    const int32_t expected = lastBlockLength(reference);
    return expected == 0 || header.blockLength != expected;
  }
  return header.blockLength != reference.blockLength;
}

// "/%64[^/]": the text after a leading '/' up to the next '/'. A line end
// ends it too, so the name stays on the report's line.
std::string scanLongName(const char* line) {
  if (line[0] != '/') return "";
  std::string name;
  for (const char* c = line + 1; *c != '\0' && *c != '/' && *c != '\n' &&
                                 *c != '\r' && name.size() < kMaxLongName;
       ++c) {
    name.push_back(*c);
  }
  return name;
}

// Part 1's long-name line, announced by a '*' in the marker field.
void readLongName(JoinWalk& walk, File& part, const PartHeader& header) {
  walk.longNameLine.clear();
  walk.report.longName.clear();
  if (header.marker.size() < 4 || header.marker[3] != '*') return;
  LineBuffer line;
  const bool read = readLine(line, kReadLineMax, part) != nullptr;
  if (read) walk.longNameLine = line.data();
  const bool shortHeader = walk.headerLine.size() == 68;
  if (read && shortHeader &&
      (headerCheck(line.data(), 0) == 1 || line[66] == '/')) {
    walk.report.longName = scanLongName(line.data());
  } else {
    walk.report.longName = header.fileName;
  }
}

// Takes the values of the whole walk from part 1's header.
void takePartOne(JoinWalk& walk, File& part, const PartHeader& header) {
  walk.reference = header;
  readLongName(walk, part, header);
  walk.outputPath =
      walk.run.fileDirectory + walk.run.titleDir + header.fileName;
  walk.baseName = std::string(cutAtFirstDot(header.fileName));
  walk.lastLineBytes = static_cast<int16_t>(header.fileSize % kLineDataBytes);
  if (walk.lastLineBytes == 0) walk.lastLineBytes = kLineDataBytes;
  walk.totalParts = header.totalParts;
  walk.report.fileName = header.fileName;
  walk.report.linesPerPart = header.linesPerPart;
  walk.report.fileSize = header.fileSize;
  walk.report.baseName = walk.baseName;
}

// Reads up to the header line and keeps it, repaired when its check
// character was wrong; *checkRight tells whether it is right now.
bool readHeaderLine(JoinWalk& walk, File& part, bool* checkRight) {
  std::string line;
  bool found = false;
  while (!found && readPlainLine(part, &line)) {
    found = line.starts_with(kHeaderPrefix);
  }
  if (!found) return false;
  LineBuffer buffer = toLineBuffer(line);
  *checkRight = headerCheck(buffer.data(), 0) == 1;
  if (!*checkRight) {
    (void)repairLine(buffer.data(), 1);
    *checkRight = headerCheck(buffer.data(), 0) == 1;
  }
  walk.headerLine = buffer.data();
  return true;
}

StatusCode fail(JoinWalk& walk, StatusCode status, std::string text) {
  walk.run.errorText = std::move(text);
  return status;
}

// Reads and tests the header of the part being walked.
StatusCode takeHeader(JoinWalk& walk, File& part) {
  const std::string& name = walk.partFileName;
  bool checkRight = false;
  if (!readHeaderLine(walk, part, &checkRight)) {
    return fail(walk, kInternalFailure,
                "No starting line found in part " + name);
  }
  if (walk.headerLine.find("\xB0\xB1\xB2") == std::string::npos) {
    return fail(walk, kBitEightStripped, "Please resend file " + name + " ");
  }
  PartHeader header;
  bool fits = true;
  const int fields = scanHeaderFields(walk.headerLine, &header, &fits);
  const bool corrupted =
      isCorruptedHeader(walk, header, fields, fits, checkRight);
  const CorrectionFile* correction = walk.correction;
  if (correction && fields >= 5 && correction->fileSize != 0 &&
      correction->fileSize != header.fileSize) {
    return fail(walk, kInternalFailure, "Wrong number of bytes counted");
  }
  if (corrupted) {
    return fail(walk, kInternalFailure,
                "Corrupted header, Please resend " + name + "\n");
  }
  if (walk.part == 1) {
    if (isUnsafeFileName(header.fileName)) {
      return fail(walk, kInternalFailure,
                  "Unsafe file name in header of " + name + "\n");
    }
    takePartOne(walk, part, header);
  }
  walk.partName = walk.totalParts == 1
                      ? name
                      : walk.baseName + numberedSuffix(".p%02x", walk.part);
  if (header.partNumber != walk.part) {
    return fail(walk, kWrongPart,
                "The faulting part is P" + numberedSuffix("%02X", walk.part));
  }
  walk.lastLine = static_cast<int16_t>(header.blockLength / 64 - 1);
  return kSuccess;
}

StatusCode walkPart(JoinWalk& walk, const std::string& firstPartName) {
  RunContext& run = walk.run;
  if (walk.part == 1) {
    walk.partFileName = firstPartName;
    walk.partPath = run.storageDirectory + firstPartName;
  } else {
    const std::string suffix = numberedSuffix(".P%02X", walk.part);
    walk.partFileName = walk.baseName + suffix;
    walk.partPath = storedPath(walk, suffix);
  }
  std::unique_ptr<File> part;
  if (!openFile(run.fileSystem, walk.partPath, OpenMode::kRead,
                Translation::kText, run.streamBufferSize(), &part)
           .ok()) {
    return fail(walk, kInternalFailure,
                walk.part == 1 ? "Could not open " + walk.partPath + "\n"
                               : "Part " + walk.partFileName + " missing");
  }
  StatusCode status = takeHeader(walk, *part);
  if (status == kSuccess) status = walkPartLines(walk, *part);
  (void)part->close();
  return status;
}

}  // namespace

std::string numberedSuffix(const char* format, int number) {
  char text[16];
  std::snprintf(text, sizeof text, format, number);
  return text;
}

void discardWork(JoinWalk& walk) {
  if (walk.output) {
    (void)walk.output->close();
    walk.output.reset();
  }
  if (!walk.workPath.empty()) (void)walk.run.fileSystem.remove(walk.workPath);
}

std::string storedPath(const JoinWalk& walk, std::string_view suffix) {
  return walk.run.storageDirectory + upperCase(walk.baseName) +
         std::string(suffix);
}

StatusCode stopWalk(JoinWalk& walk, StatusCode status) {
  abortReport(walk.run, walk.report);
  discardWork(walk);
  return status;
}

StatusCode walkParts(JoinWalk& walk, const std::string& firstPartName) {
  for (walk.part = 1; walk.part <= walk.totalParts; ++walk.part) {
    if (walk.part > kMaxParts) return stopWalk(walk, kFileTooBig);
    const StatusCode status = walkPart(walk, firstPartName);
    if (status != kSuccess) return stopWalk(walk, status);
  }
  return kSuccess;
}

}  // namespace kolvex
