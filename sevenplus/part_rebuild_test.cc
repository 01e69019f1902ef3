#include "sevenplus/part_rebuild.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codec/line_format.h"
#include "platform/file.h"
#include "sevenplus/part_names.h"
#include "sevenplus/part_plan.h"
#include "sevenplus/part_reader.h"
#include "sevenplus/part_writer.h"
#include "testing/part_builder.h"
#include "testing/string_file.h"
#include "testing/test_util.h"

namespace kolvex {
namespace {

constexpr FileTime kTime = 0x1E654E2F;

// A file cut into parts by the encoder, each part's text as it writes it.
struct EncodedFile {
  EncodedFile(size_t size, int linesPerPart,
              std::optional<std::string> destination = std::nullopt)
      : bytes(testing::randomBytes(size, 11)) {
    EXPECT_EQ(planParts(linesPerPart * kLineDataBytes,
                        static_cast<int32_t>(size), &plan),
              PlanStatus::kOk);
    names = fileNames("\\FILES\\TEST.ZIP", destination);
    for (int part = 1; part <= plan.partCount; ++part) {
      auto source = testing::fileReading(bytes, Translation::kBinary);
      source->seek(int64_t{part - 1} * plan.partSize);
      auto text = std::make_shared<std::string>();
      auto out = testing::fileWriting(text, Translation::kText);
      writePartText(plan, names, kTime, part, *source, *out);
      EXPECT_TRUE(out->close().ok());
      parts.push_back(*text);
    }
  }

  // The lines of part `part`: [0] its header, then its data lines, the
  // footer last; without line ends.
  std::vector<std::string> lines(int part) const {
    std::vector<std::string> lines;
    const std::string& text = parts[part - 1];
    for (size_t start = 0; start < text.size();) {
      const size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
  std::vector<std::string_view> dataLinesOf(
      int part, const std::vector<std::string>& lines) const {
    (void)part;
    return {lines.begin() + 1, lines.end() - 1};
  }

  // The frame that stored part `part` shows.
  std::optional<PartFrame> frameFrom(int part) const {
    auto in = testing::fileReading(parts[part - 1]);
    PartReader reader(*in, PartBounds::kStoredPart);
    HeaderLine header;
    EXPECT_TRUE(reader.findHeader(&header));
    LineBuffer line{};
    uint16_t number = 0;
    while (reader.nextLine(line, &number) == PartLine::kData) {
    }
    FileTime time = 0;
    (void)takeFooterLine(line, &time);
    return frameOf(header, line.data(), time, "TEST");
  }

  std::string bytes;
  PartPlan plan;
  FileNames names;
  std::vector<std::string> parts;
};

// A part that never came, built from the fields of another and its lines,
// is the part the encoder wrote: first, middle and last, whichever stored
// part tells the fields, with and without a destination.
TEST(RebuildPartText, GivesThePartTheEncoderWrote) {
  const EncodedFile plain(5 * 40 * 62 - 100, 40);
  const EncodedFile renamed(5 * 40 * 62 - 100, 40, "\\PUB\\NEW.ZIP");
  ASSERT_EQ(plain.plan.partCount, 5);
  for (const EncodedFile* file : {&plain, &renamed}) {
    for (const auto& [missing, stored] :
         std::vector<std::pair<int, int>>{{1, 2}, {3, 2}, {3, 4}, {5, 4},
                                          {5, 1}}) {
      const std::optional<PartFrame> frame = file->frameFrom(stored);
      ASSERT_TRUE(frame) << stored;
      const std::vector<std::string> lines = file->lines(missing);
      EXPECT_EQ(rebuildPartText(*frame, missing,
                                file->dataLinesOf(missing, lines), ""),
                file->parts[missing - 1])
          << missing << " from " << stored;
    }
  }
  const std::optional<PartFrame> frame = renamed.frameFrom(2);
  EXPECT_EQ(frame->headerName, "NEW.ZIP");
  EXPECT_EQ(frame->footerStem, "NEW");
  EXPECT_EQ(frame->time, kTime);
  EXPECT_EQ(linesOfPart(*frame, 5), 39);  // 2380 bytes
}

TEST(RebuildPartText, RefusesWhatIsNotAWholePart) {
  const EncodedFile file(3 * 20 * 62, 20);
  const PartFrame frame = *file.frameFrom(1);
  const std::vector<std::string> lines = file.lines(2);
  std::vector<std::string_view> data = file.dataLinesOf(2, lines);
  EXPECT_FALSE(rebuildPartText(frame, 2, data, "").empty());

  std::vector<std::string_view> fewer(data.begin(), data.end() - 1);
  std::vector<std::string_view> cut = data;
  const std::string shortLine = std::string(data[3].substr(0, 68));
  cut[3] = shortLine;
  for (const auto& [why, part, given] :
       std::vector<std::tuple<const char*, int, std::vector<std::string_view>>>{
           {"a line short", 2, fewer},
           {"a line cut", 2, cut},
           {"no such part", 4, data},
           {"part 0", 0, data}}) {
    EXPECT_EQ(rebuildPartText(frame, part, given, ""), "") << why;
  }
  // A stored part of a file of one part shows no frame to build from.
  const EncodedFile one(100, 20);
  EXPECT_FALSE(one.frameFrom(1));
}

// When the stored parts announce a long-name line and the corrections
// carry the long name, part 1 gets the short header form and that line,
// which the reader takes as the long name; without it, none.
TEST(RebuildPartText, PartOneCarriesTheLongNameWhenAnnouncedAndGiven) {
  const EncodedFile file(3 * 20 * 62, 20);
  PartFrame frame = *file.frameFrom(2);
  frame.announcesLongName = true;
  const std::vector<std::string> lines = file.lines(1);
  const std::string text = rebuildPartText(
      frame, 1, file.dataLinesOf(1, lines), "A Long File Name.zip");
  auto in = testing::fileReading(text);
  PartReader reader(*in, PartBounds::kStoredPart);
  HeaderLine header;
  ASSERT_TRUE(reader.findHeader(&header));
  EXPECT_TRUE(header.announcesLongName());
  EXPECT_EQ(header.text.size(), kShortHeaderCharacters + 1);
  EXPECT_FALSE(isCorruptedHeader(header, 1, header.fields));
  const LongNameLine longName = reader.readLongName(header);
  EXPECT_TRUE(longName.valid);
  EXPECT_EQ(longName.name, "A Long File Name.zip");
  // The rest is the part as the encoder wrote it.
  EXPECT_TRUE(text.ends_with(file.parts[0].substr(file.parts[0].find('\n'))));

  // A long name that would cut its line (a CR, a NUL, a '/', or over 64
  // characters) is not carried: part 1 is built as the encoder wrote it.
  EXPECT_EQ(rebuildPartText(frame, 1, file.dataLinesOf(1, lines), ""),
            file.parts[0]);
  for (const std::string& name :
       {std::string("long\rname.zip"), std::string("a\0b", 3),
        std::string("dir/name.zip"), std::string(65, 'x')}) {
    EXPECT_EQ(rebuildPartText(frame, 1, file.dataLinesOf(1, lines), name),
              file.parts[0]);
  }
  const std::vector<std::string> two = file.lines(2);
  EXPECT_EQ(rebuildPartText(frame, 2, file.dataLinesOf(2, two), "name.zip"),
            file.parts[1]);
}

}  // namespace
}  // namespace kolvex
