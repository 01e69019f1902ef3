/*
 * Reads the correction sections of a file and puts their lines into a gathered file.
 * scanCorrections finds the section starts, checks each CRC and decodes the good lines; a caller
 * then asks correctsFile whether a section belongs to its file before applyCorrection, which does
 * not check that itself. Damaged sections and lines are counted and left out, so the rest stays
 * usable.
 */
#include "sevenplus/section_scan.h"

#include <memory>
#include <string>

#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/line_input.h"

namespace kolvex {

namespace {

// The section from `offset` on: its head and the lines that passed their
// checks. False when its head cannot be read.
bool readCorrectionSection(File& in, int64_t offset,
                           CorrectionSection* section) {
  if (!in.seek(offset) || !readCorrectionStart(in, &section->head)) {
    return false;
  }
  CorrectedLine corrected;
  while (readCorrectedLine(in, section->head, &corrected)) {
    if (!corrected.good) {
      ++section->damagedLines;
      continue;
    }
    CorrectionLine line;
    line.part = corrected.part;
    line.line = corrected.line;
    decodeLineBytes(corrected.text.data(), line.bytes.data());
    section->lines.push_back(line);
  }
  return true;
}

// A 0 means not known and matches anything: 0 agrees with 12345, but 12345 does not agree with
// 12346.
bool agrees(int64_t a, int64_t b) { return a == 0 || b == 0 || a == b; }

}  // namespace

std::vector<int64_t> findLineStarts(File& in, std::string_view prefix) {
  std::vector<int64_t> starts;
  if (!in.seek(0)) return starts;
  std::string line;
  int64_t offset = in.tell();
  while (readPlainLine(in, &line)) {
    if (line.starts_with(prefix)) starts.push_back(offset);
    // Taken before the next line is read, so it is the start of that line and not its end.
    offset = in.tell();
  }
  return starts;
}

CorrectionScan scanCorrections(FileSystem& fileSystem, std::string_view path) {
  CorrectionScan scan;
  std::unique_ptr<File> in;
  if (!openFile(fileSystem, path, OpenMode::kRead, Translation::kText,
                kDefaultBufferSize, &in)
           .ok()) {
    return scan;
  }
  // The starts are all collected first, because reading a section moves the same stream.
  for (const int64_t offset : findLineStarts(*in, kCorrectionStartPrefix)) {
    std::string error;
    CorrectionSection section;
    // The order matters: the offset is held to 32 bits before the cast, and a section is read only
    // after its CRC has passed.
    if (offset > INT32_MAX ||
        verifyCorrectionCrc(fileSystem, path, static_cast<int32_t>(offset),
                            &error) != 0 ||
        !readCorrectionSection(*in, offset, &section)) {
      ++scan.damagedSections;
      continue;
    }
    scan.sections.push_back(std::move(section));
  }
  return scan;
}

bool correctsFile(const CorrectionSection& section, const GatheredFile& file) {
  const CorrectionFile& head = section.head;
  return equalsIgnoringCase(head.name, file.header.fileName) &&
         agrees(head.fileSize, file.header.fileSize) &&
         agrees(head.linesPerPart, file.header.linesPerPart) &&
         agrees(head.sourceTime, file.time);
}

int applyCorrection(const CorrectionSection& section, GatheredFile* file) {
  int taken = 0;
  for (const CorrectionLine& line : section.lines) {
    // Part numbers count from 1 and come from the correction's text, so they are checked before
    // they serve as an index.
    if (line.part < 1 || line.part > file->partCount()) continue;
    GatheredPart& part = file->parts[line.part - 1];
    // A part that has not been seen gets its room for lines here, so a correction can supply lines
    // of a part that never came.
    if (!part.seen()) part = GatheredPart(linesInPart(file->header, line.part));
    if (part.take(line.line, line.bytes)) ++taken;
  }
  return taken;
}

}  // namespace kolvex
