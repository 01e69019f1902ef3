// Building the parts that never came from held correction lines, on any
// held-lines text and any frame: a part is built only from a whole line
// for each of its lines, and what is built reads back as a sound part of
// that frame, with exactly those lines and the frame's time stamp.
#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "codec/line_format.h"
#include "fuzz/fuzz_target.h"
#include "server/upload_record.h"
#include "sevenplus/part_collector.h"
#include "sevenplus/part_rebuild.h"
#include "sevenplus/part_reader.h"
#include "testing/string_file.h"

namespace {

using namespace kolvex;

// The frame from the first eight bytes: part count, lines per part, the
// size within what those need, a time stamp and whether part 1 announces
// a long name. Names come from the held text's first batch.
PartFrame frameFrom(const uint8_t* data, const HeldBatch* batch) {
  PartFrame frame;
  frame.partCount = 2 + data[0] % 8;
  frame.linesPerPart = 1 + (data[1] | (data[2] & 1) << 8) % kMaxLinesPerPart;
  const int32_t before =
      (frame.partCount - 1) * frame.linesPerPart * kLineDataBytes;
  frame.fileSize = before + 1 + (data[3] | data[4] << 8) %
                                    (frame.linesPerPart * kLineDataBytes);
  frame.time = data[5] | static_cast<FileTime>(data[6]) << 16;
  frame.announcesLongName = (data[7] & 1) != 0;
  frame.headerName = "TEST.ZIP";
  frame.footerStem = "TEST";
  // A stored header's name field: a word of printable characters.
  if (batch && batch->fileName.size() <= 12 && !batch->fileName.empty() &&
      std::all_of(batch->fileName.begin(), batch->fileName.end(),
                  [](char c) { return c > ' ' && c <= '~'; })) {
    frame.headerName = batch->fileName;
  }
  return frame;
}

void checkBuiltPart(const PartFrame& frame, int part,
                    const std::vector<std::string_view>& lines,
                    const std::string& text, bool withLongName) {
  auto in = testing::fileReading(text);
  PartReader reader(*in, PartBounds::kStoredPart);
  HeaderLine header;
  FUZZ_CHECK(reader.findHeader(&header), "a built part has its header");
  FUZZ_CHECK(header.fields.partNumber == part &&
                 header.fields.totalParts == frame.partCount &&
                 header.fields.fileSize == frame.fileSize &&
                 header.fields.linesPerPart == frame.linesPerPart,
             "its header carries the frame's fields");
  FUZZ_CHECK(isSoundHeader(header), "its header is sound");
  if (withLongName) {
    FUZZ_CHECK(reader.readLongName(header).valid,
               "an announced long name follows part 1's header");
  }
  LineBuffer line{};
  uint16_t number = 0;
  size_t taken = 0;
  PartLine kind;
  while ((kind = reader.nextLine(line, &number)) == PartLine::kData) {
    FUZZ_CHECK(taken < lines.size() && number == taken &&
                   std::string_view(line.data(), kLineLength) == lines[taken],
               "its data lines are the held ones, in order");
    ++taken;
  }
  FUZZ_CHECK(taken == lines.size(), "every held line is in it");
  FUZZ_CHECK(kind == PartLine::kFooter, "it ends with its footer");
  FileTime time = 0;
  (void)takeFooterLine(line, &time);
  FUZZ_CHECK(time == frame.time || frame.time == 0,
             "its footer carries the frame's time stamp");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 8,
                              size - 8);
  const std::vector<HeldBatch> batches = parseHeldBatches(text);
  const PartFrame frame =
      frameFrom(data, batches.empty() ? nullptr : &batches.front());
  // The first held copy of each line, by part.
  std::map<int, std::map<int, std::string_view>> held;
  std::string longName;
  for (const HeldBatch& batch : batches) {
    if (longName.empty()) longName = batch.longName;
    for (const HeldLine& line : batch.lines) {
      held[line.part].emplace(line.line, line.text);
    }
  }
  for (int part = 1; part <= frame.partCount; ++part) {
    const int count = linesOfPart(frame, part);
    std::vector<std::string_view> lines;
    for (const auto& [number, line] : held[part]) {
      if (number < count) lines.push_back(line);
    }
    const bool whole = static_cast<int>(lines.size()) == count;
    const std::string built = rebuildPartText(frame, part, lines, longName);
    if (!whole) {
      FUZZ_CHECK(built.empty(), "a part short of a line is not built");
      continue;
    }
    bool numbered = true;
    for (size_t i = 0; i < lines.size(); ++i) {
      int number = -1;
      numbered = numbered && isWholeDataLine(lines[i], &number) &&
                 number == static_cast<int>(i);
    }
    FUZZ_CHECK(numbered, "held lines are whole and in their places");
    FUZZ_CHECK(!built.empty(), "a part with every line is built");
    checkBuiltPart(frame, part, lines, built,
                   part == 1 && frame.announcesLongName &&
                       fitsLongNameLine(longName));
  }
  return 0;
}
