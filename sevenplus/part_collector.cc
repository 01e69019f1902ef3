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
  // The line end is not counted, so a short header is recognised with or without it.
  size_t length = text.size();
  if (length > 0 && text.back() == '\n') --length;
  if (length == kShortHeaderCharacters) return true;
  if (length < static_cast<size_t>(kLineLength)) return false;
  // The zeroed buffer and the copy that stops one short of its size keep a zero at the end.
  LineBuffer line{};
  std::copy_n(text.data(), std::min(text.size(), line.size() - 1), line.data());
  return lineCheck(line.data()) == storedLineCheck(line.data());
}

// A header line that lost the eighth bit of every character: its check
// marker 0xB0 0xB1 0xB2 became "012". A plain line that only begins as a
// header does (quoted, or cut short) did not.
bool lostEighthBit(const HeaderLine& header) {
  constexpr size_t kMarkerAt = 62;
  return header.bitEightStripped() && header.text.size() >= kMarkerAt + 3 &&
         std::string_view(header.text).substr(kMarkerAt, 3) == "012";
}

// Both files must have the same part count, since the loop indexes both part lists by the size of
// one.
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

bool sameShape(const GatheredFile& a, const GatheredFile& b) {
  return a.header.fileSize == b.header.fileSize &&
         a.header.totalParts == b.header.totalParts &&
         a.header.linesPerPart == b.header.linesPerPart;
}

// Which of two versions of a name is kept: the later time stamp, then the
// fewer lines missing, then the later in the order of the keys.
bool keptOver(const GatheredFile& a, const GatheredFile& b) {
  if (a.time != b.time) return a.time > b.time;
  return a.missingCount() <= b.missingCount();
}

// The version of one name that is kept, with what was passed over.
// `versions` are the files of that name in the order of their keys.
GatheredFile takeNewest(const std::vector<GatheredFile*>& versions) {
  GatheredFile* newest = versions.front();
  for (GatheredFile* version : versions) {
    if (keptOver(*version, *newest)) newest = version;
  }
  // Undated copies of the newest's shape join it, unless another dated
  // version has that shape too: then they could be of either.
  GatheredFile* undated = nullptr;
  bool shapeShared = false;
  for (GatheredFile* version : versions) {
    if (version == newest || !sameShape(*version, *newest)) continue;
    if (version->time == 0) {
      undated = version;
    } else {
      shapeShared = true;
    }
  }
  const bool mergeUndated = newest->time != 0 && undated && !shapeShared;
  GatheredFile kept = std::move(*newest);
  for (GatheredFile* version : versions) {
    if (version == newest || (mergeUndated && version == undated)) continue;
    kept.copiesPassedOver += version->copies;
    if (version->time != 0) ++kept.olderVersions;
    kept.passedOver.push_back({version->header.fileSize, version->time,
                               version->complete(), version->copies});
  }
  if (mergeUndated) {
    mergeFiles(kept, std::move(*undated));
    kept.tookUndated = true;
  }
  std::sort(kept.passedOver.begin(), kept.passedOver.end(),
            [](const PassedVersion& a, const PassedVersion& b) {
              return a.time < b.time;
            });
  return kept;
}

}  // namespace

bool GatheredPart::take(int line, const LineBytes& bytes) {
  if (line < 0 || line >= lineCount() || slots_[line] != kNoLine) return false;
  // The index is stored before the push, when the size is still the new line's position.
  slots_[line] = static_cast<uint16_t>(lines_.size());
  lines_.push_back(bytes);
  return true;
}

void GatheredPart::merge(GatheredPart&& other) {
  if (!seen()) {
    *this = std::move(other);
    return;
  }
  // take() refuses lines already held, so this part's own lines win over those of the other copy.
  for (int line = 0; line < other.lineCount(); ++line) {
    if (other.has(line)) (void)take(line, other.bytes(line));
  }
}

int GatheredFile::missingCount() const {
  int missing = 0;
  for (int part = 1; part <= partCount(); ++part) {
    const GatheredPart& lines = parts[part - 1];
    // A part that did not come has no slots and would count 0 itself, so the header tells its
    // lines.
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
  // The last part takes what the others leave: 790 bytes in 3 parts of 5 lines leave 790 - 620 =
  // 170 bytes, so 3 lines.
  return linesFor(header.fileSize - bytesBefore(header, header.totalParts));
}

bool isSoundHeader(const HeaderLine& line) {
  const PartHeader& header = line.fields;
  if (line.fieldCount < kHeaderFieldCount || !line.fits || !line.checkRight ||
      !lineCheckRight(line.text)) {
    return false;
  }
  // readPart relies on these ranges when it sizes the part list and indexes it with the part
  // number less one.
  if (header.totalParts < 1 || header.totalParts > kMaxPartCount ||
      header.partNumber < 1 || header.partNumber > header.totalParts ||
      header.linesPerPart < 1 || header.linesPerPart > kMaxLinesPerPart) {
    return false;
  }
  // The last part must carry at least one byte and at most a full part: 3 parts of 5 lines fit
  // sizes from 621 to 930.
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
    if (lostEighthBit(header)) {
      ++counts_.strippedHeaders;
      strippedParts_.push_back({header.fields.fileName,
                                header.fields.partNumber});
    } else if (header.bitEightStripped() || !isSoundHeader(header)) {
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
  // The keys sort the versions of one name together.
  for (auto first = files_.begin(); first != files_.end();) {
    auto end = std::next(first);
    while (end != files_.end() &&
           end->second.header.fileName == first->second.header.fileName) {
      ++end;
    }
    std::vector<GatheredFile*> versions;
    for (auto it = first; it != end; ++it) versions.push_back(&it->second);
    kept.push_back(takeNewest(versions));
    first = end;
  }
  files_.clear();
  return kept;
}

}  // namespace kolvex
