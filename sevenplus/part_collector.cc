#include "sevenplus/part_collector.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/file.h"
#include "sevenplus/part_plan.h"
#include "sevenplus/part_reader.h"

namespace kolvex {

namespace {

// The bytes that parts 1 to part - 1 carry.
int64_t bytesBefore(const PartHeader& header, int part) {
  return int64_t{part - 1} * header.linesPerPart * kLineDataBytes;
}

// The line check of a header line, where it has one: a header without it
// must be of the short form.
bool lineCheckRight(const std::string& text) {
  size_t length = text.size();
  if (length > 0 && text.back() == '\n') --length;
  if (length == kShortHeaderCharacters) return true;
  if (length < static_cast<size_t>(kLineLength)) return false;
  LineBuffer line{};
  std::copy_n(text.data(), std::min(text.size(), line.size() - 1), line.data());
  return lineCheck(line.data()) == storedLineCheck(line.data());
}

void mergeFiles(GatheredFile& into, GatheredFile&& from) {
  for (size_t i = 0; i < into.parts.size(); ++i) {
    into.parts[i].merge(std::move(from.parts[i]));
  }
  if (into.longName.empty()) into.longName = std::move(from.longName);
  into.copies += from.copies;
  into.damagedLines += from.damagedLines;
  into.repairedLines += from.repairedLines;
}

// Takes the lines of one copy of a part as the walk gives them.
struct CopyTaker {
  GatheredPart& copy;
  int damaged = 0;
  FileTime time = 0;

  void badLine() { ++damaged; }
  void missingLines(int, int) {}
  void goodLine(const LineBuffer& line, int number) {
    LineBytes bytes;
    decodeLineBytes(line.data(), bytes.data());
    (void)copy.take(number, bytes);
  }
  void footer(LineBuffer& line) { (void)takeFooterLine(line, &time); }
};

bool sameFile(const GatheredFile& a, const GatheredFile& b) {
  return a.header.fileName == b.header.fileName &&
         a.header.fileSize == b.header.fileSize &&
         a.header.totalParts == b.header.totalParts &&
         a.header.linesPerPart == b.header.linesPerPart;
}

}  // namespace

bool GatheredPart::take(int line, const LineBytes& bytes) {
  if (line < 0 || line >= lineCount() || slots_[line] != kNoLine) return false;
  slots_[line] = static_cast<uint16_t>(lines_.size());
  lines_.push_back(bytes);
  return true;
}

void GatheredPart::merge(GatheredPart&& other) {
  if (!seen()) {
    *this = std::move(other);
    return;
  }
  for (int line = 0; line < other.lineCount(); ++line) {
    if (other.has(line)) (void)take(line, other.bytes(line));
  }
}

int GatheredFile::missingCount() const {
  int missing = 0;
  for (int part = 1; part <= partCount(); ++part) {
    const GatheredPart& lines = parts[part - 1];
    missing += lines.seen() ? lines.missingCount() : linesInPart(header, part);
  }
  return missing;
}

std::vector<MissingRun> GatheredFile::missingRuns() const {
  std::vector<MissingRun> runs;
  for (int part = 1; part <= partCount(); ++part) {
    const GatheredPart& lines = parts[part - 1];
    const int count = linesInPart(header, part);
    for (int line = 0; line < count; ++line) {
      if (lines.has(line)) continue;
      if (!runs.empty() && runs.back().part == part &&
          runs.back().last == line - 1) {
        runs.back().last = line;
      } else {
        runs.push_back({part, line, line});
      }
    }
  }
  return runs;
}

int linesInPart(const PartHeader& header, int part) {
  if (part < header.totalParts) return header.linesPerPart;
  return linesFor(header.fileSize - bytesBefore(header, header.totalParts));
}

bool isSoundHeader(const HeaderLine& line) {
  const PartHeader& header = line.fields;
  if (line.fieldCount < kHeaderFieldCount || !line.fits || !line.checkRight ||
      !lineCheckRight(line.text)) {
    return false;
  }
  if (header.totalParts < 1 || header.totalParts > kMaxPartCount ||
      header.partNumber < 1 || header.partNumber > header.totalParts ||
      header.linesPerPart < 1 || header.linesPerPart > kMaxLinesPerPart) {
    return false;
  }
  if (header.fileSize <= bytesBefore(header, header.totalParts) ||
      header.fileSize > bytesBefore(header, header.totalParts + 1)) {
    return false;
  }
  return header.blockLength ==
         linesInPart(header, header.partNumber) * kBlockLengthPerLine;
}

void PartCollector::addText(File& in) {
  PartReader reader(in, PartBounds::kAnyText);
  HeaderLine header;
  while (reader.findHeader(&header)) {
    if (header.bitEightStripped()) {
      ++counts_.strippedHeaders;
    } else if (!isSoundHeader(header)) {
      ++counts_.damagedHeaders;
    } else {
      ++counts_.partsFound;
      readPart(reader, header);
    }
  }
}

// Reads one copy of a part on its own, and merges it into the file of its
// fields and time stamp once its footer has told the time stamp.
void PartCollector::readPart(PartReader& reader, const HeaderLine& line) {
  const PartHeader& header = line.fields;
  const int part = header.partNumber;
  std::string longName;
  if (part == 1 && line.announcesLongName()) {
    const LongNameLine longLine = reader.readLongName(line);
    longName = longLine.valid ? longLine.name : header.fileName;
  }
  GatheredPart copy(linesInPart(header, part));
  const int repairedBefore = reader.repairedLines();
  CopyTaker taker{copy};
  (void)walkDataLines(reader, copy.lineCount() - 1, taker);
  const int damaged = taker.damaged;
  const FileTime time = taker.time;

  GatheredFile& file =
      files_[Key{header.fileName, header.fileSize, header.totalParts,
                 header.linesPerPart, time}];
  if (file.parts.empty()) {
    file.header = header;
    file.header.partNumber = 1;
    file.header.blockLength =
        static_cast<uint16_t>(linesInPart(header, 1) * kBlockLengthPerLine);
    file.time = time;
    file.parts.resize(header.totalParts);
  }
  if (file.longName.empty()) file.longName = std::move(longName);
  file.parts[part - 1].merge(std::move(copy));
  ++file.copies;
  file.damagedLines += damaged;
  file.repairedLines += reader.repairedLines() - repairedBefore;
}

std::vector<GatheredFile> PartCollector::takeFiles() {
  std::vector<GatheredFile> kept;
  // The keys sort the versions of one file together, the undated first and
  // then by time stamp.
  for (auto first = files_.begin(); first != files_.end();) {
    auto end = std::next(first);
    while (end != files_.end() && sameFile(end->second, first->second)) ++end;
    GatheredFile* undated = first->second.time == 0 ? &first->second : nullptr;
    const int versions =
        static_cast<int>(std::distance(first, end)) - (undated ? 1 : 0);
    if (versions == 0) {
      kept.push_back(std::move(*undated));
    } else {
      GatheredFile newest = std::move(std::prev(end)->second);
      newest.olderVersions = versions - 1;
      for (auto older = undated ? std::next(first) : first;
           older != std::prev(end); ++older) {
        newest.copiesPassedOver += older->second.copies;
      }
      if (undated && versions == 1) {
        mergeFiles(newest, std::move(*undated));
      } else if (undated) {
        newest.copiesPassedOver += undated->copies;
      }
      kept.push_back(std::move(newest));
    }
    first = end;
  }
  files_.clear();
  return kept;
}

}  // namespace kolvex
