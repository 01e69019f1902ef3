/*
 * Runs the part reader over texts held in memory and compares what it finds with what was put in.
 * A PartBuilder supplies good parts, and the tests cut, damage, repeat or reorder their lines. The
 * Collector is the visitor of walkDataLines and turns its calls into one summary string, so that a
 * whole walk is checked by a single comparison. Headers are also judged by themselves against part
 * 1, and long-name lines are read behind a short and a full header. The random texts come from a
 * fixed seed, so a failing round can be repeated.
 */
#include "sevenplus/part_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "testing/part_builder.h"
#include "testing/string_file.h"
#include "testing/test_util.h"

namespace kolvex::testing {
namespace {

// Summaries print it in hex, which is why a footer with its time intact shows as
// "footer:1E656000".
constexpr FileTime kTime = 0x1E656000;

// What a walk over one part's lines found, as one string:
// "bad:1 missing:2-3 lines:0,1,4 footer:1E656000".
struct Collector {
  int bad = 0;
  std::string missing;
  std::string numbers;
  // Keyed by line number, for tests that compare the content of a line as well as its number.
  std::map<int, std::string> lines;
  std::string footerLine;
  FileTime time = 0;

  void badLine() { ++bad; }
  void missingLines(int first, int last) {
    missing += (missing.empty() ? "" : ",") + std::to_string(first) + "-" +
               std::to_string(last);
  }
  void goodLine(const LineBuffer& line, int number) {
    numbers += (numbers.empty() ? "" : ",") + std::to_string(number);
    // Cut to kLineLength so that the line end is left out and the text can be compared with the
    // line as sent.
    lines[number] = std::string(line.data(), kLineLength);
  }
  // The line is not const because takeFooterLine repairs it in place; footerLine is copied after
  // that call and so holds the repaired text.
  void footer(LineBuffer& line) {
    (void)takeFooterLine(line, &time);
    footerLine = line.data();
  }
  std::string summary() const {
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%X", static_cast<unsigned>(time));
    // Without a footer line the string stops after the line numbers, so a part that was cut short
    // differs visibly from one whose stamp is 0.
    return "bad:" + std::to_string(bad) + " missing:" + missing +
           " lines:" + numbers + (footerLine.empty() ? "" : " footer:") +
           (footerLine.empty() ? "" : stamp);
  }
};

// Every part the reader finds in `text`, one summary a part:
// "TEST.ZIP 2/3 " and the walk's summary.
std::vector<std::string> readAll(const std::string& text, PartBounds bounds) {
  // The reader keeps a reference to the file, so the file must outlive it.
  auto in = fileReading(text);
  PartReader reader(*in, bounds);
  std::vector<std::string> found;
  HeaderLine header;
  while (reader.findHeader(&header)) {
    // A new collector for each part keeps the counts of one walk out of the next summary.
    Collector collector;
    (void)walkDataLines(reader, lastLineOf(header.fields), collector);
    found.push_back(header.fields.fileName + " " +
                    std::to_string(header.fields.partNumber) + "/" +
                    std::to_string(header.fields.totalParts) + " " +
                    collector.summary());
  }
  return found;
}

// The walk over the first part of `text`; *footer tells whether it had one.
Collector walkFirstPart(const std::string& text, PartBounds bounds,
                        bool* footer) {
  // Reads up to the end of the first part's walk and no further; later parts in the text stay
  // unread unless the bounds let the walk run into them.
  auto in = fileReading(text);
  PartReader reader(*in, bounds);
  HeaderLine header;
  Collector collector;
  EXPECT_TRUE(reader.findHeader(&header));
  *footer = walkDataLines(reader, lastLineOf(header.fields), collector);
  return collector;
}

TEST(PartReader, FindsThePartsOfAnyTextInTheirOrder) {
  // 1543 bytes at 10 lines of 62 bytes make parts of 10, 10 and 5 lines; the 100 bytes of the
  // other file fill 2 lines of a single part.
  PartBuilder a(randomBytes(25 * 62 - 7, 1), "TEST.ZIP", 10, kTime);
  PartBuilder b(randomBytes(100, 2), "ONE.TXT", 10, kTime);
  std::string cut = a.partText(2);
  cut.resize(cut.rfind(" stop_7+"));  // part 2 without its footer
  // The parts come as 3, 2, 1 and 1 again. The cut part 2 is followed directly by the header of
  // part 1, so that header both ends one part and opens the next.
  const std::string mailbox =
      "From: someone\nSubject: files\n\nHello, here they come.\n" +
      b.partText(1) + "/EX\nSP DL1ABC < DL2XYZ\nAnother letter\n/EX\n" +
      a.partText(3) + "/EX\n" + cut + a.partText(1) + "\n\n" + a.partText(1) +
      "/EX\n73\n";
  // Part 2 has all its lines but no footer, and part 1 is still found after it, which holds only
  // if the header that ended part 2 was kept. The names come out in lower case, though the parts
  // were built with upper case ones.
  const std::vector<std::string> expected = {
      "one.txt 1/1 bad:0 missing: lines:0,1 footer:1E656000",
      "test.zip 3/3 bad:0 missing: lines:0,1,2,3,4 footer:1E656000",
      "test.zip 2/3 bad:0 missing: lines:0,1,2,3,4,5,6,7,8,9",
      "test.zip 1/3 bad:0 missing: lines:0,1,2,3,4,5,6,7,8,9 footer:1E656000",
      "test.zip 1/3 bad:0 missing: lines:0,1,2,3,4,5,6,7,8,9 footer:1E656000",
  };
  EXPECT_EQ(readAll(mailbox, PartBounds::kAnyText), expected);
  // CR LF line ends must change nothing in the result.
  EXPECT_EQ(readAll(crLf(mailbox), PartBounds::kAnyText), expected);
}

TEST(PartReader, AStoredPartEndsOnlyAtItsFooterOrItsEnd) {
  PartBuilder a(randomBytes(25 * 62 - 7, 1), "TEST.ZIP", 10, kTime);
  // Part 1 without its footer runs into the whole of part 2. As a header does not end a stored
  // part, the walk goes on to part 2's footer, and that is the one reported.
  std::string cut = a.partText(1);
  cut.resize(cut.rfind(" stop_7+"));
  // The second header is no data line; the lines after it carry numbers
  // taken already.
  EXPECT_EQ(readAll(cut + a.partText(2), PartBounds::kStoredPart),
            std::vector<std::string>{
                "test.zip 1/3 bad:1 missing: lines:0,1,2,3,4,5,6,7,8,9 "
                "footer:1E656000"});
}

TEST(WalkDataLines, RepairsSkipsAndListsWhatIsMissing) {
  PartBuilder parts(randomBytes(20 * 62, 3), "TEST.ZIP", 20, kTime);
  const std::vector<std::string>& sent = parts.lines(1);  // data line n: n + 1
  std::string text = sent[0] + "\n";
  for (int n = 0; n < 20; ++n) {
    std::string line = sent[n + 1];
    if (n == 2) line[10] = ' ';             // one change: repaired
    if (n == 4) line[10] = line[20] = ' ';  // two: no good
    if (n == 7) text += sent[2] + "\n";     // line 1 again, out of order
    if (n == 9 || n == 10) continue;        // lost
    text += line + "\n";
  }
  text += sent[20] + "\n" + dataLine("far", 300) + "\n";  // no footer
  // Starts as true, so the walk itself has to turn it to false.
  bool footer = true;
  Collector collector = walkFirstPart(text, PartBounds::kStoredPart, &footer);
  EXPECT_FALSE(footer);
  EXPECT_EQ(collector.summary(),
            "bad:1 missing:4-4,9-10 lines:0,1,2,3,5,6,7,8,11,12,13,14,15,16,"
            "17,18,19");
  // The repair must restore the text that was sent, not merely make the line pass.
  EXPECT_EQ(collector.lines[2], sent[3]);
}

TEST(WalkDataLines, ListsTheLinesAfterTheLastOneThatCame) {
  PartBuilder parts(randomBytes(10 * 62, 4), "TEST.ZIP", 10, kTime);
  parts.dropLine(1, 9);  // data lines 8 and 9
  parts.dropLine(1, 10);
  bool footer = false;
  const Collector collector =
      walkFirstPart(parts.partText(1), PartBounds::kAnyText, &footer);
  EXPECT_TRUE(footer);
  EXPECT_EQ(collector.summary(),
            "bad:0 missing:8-9 lines:0,1,2,3,4,5,6,7 footer:1E656000");
}

// A line number alone does not tie a line to its part: a line that jumps
// ahead is taken only when the next good line goes on past it or the part
// ends. A stray line (another part's, numbered within this one) that the
// next line falls back behind is dropped, the walk going on from the gap;
// where the walk cannot tell, the number is missing.
TEST(WalkDataLines, TakesALineThatJumpsAheadOnlyWhenWhatFollowsConfirmsIt) {
  // Larger than the real and far numbers used below, such as 300, so one list of ints can hold all
  // kinds of line.
  constexpr int kStray = 1000;  // kStray + n: a stray line numbered n
  constexpr int kBad = -1;      // a line damaged beyond repair
  PartBuilder parts(randomBytes(20 * 62, 6), "TEST.ZIP", 20, kTime);
  const std::vector<std::string>& sent = parts.lines(1);
  // The numbers first to last, then those in `more`. Calls can be nested: upTo(7, 7, upTo(10, 19))
  // gives 7 and then 10 to 19.
  auto upTo = [](int first, int last, std::vector<int> more = {}) {
    std::vector<int> numbers;
    for (int n = first; n <= last; ++n) numbers.push_back(n);
    numbers.insert(numbers.end(), more.begin(), more.end());
    return numbers;
  };
  auto join = [](std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::string all = "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19";
  const struct {
    const char* name;
    std::vector<int> lines;
    bool footer;
    std::string summary;
  } cases[] = {
      {"a lost line: the next goes on from the jump",
       join(upTo(0, 9), upTo(11, 19)), true,
       "bad:0 missing:10-10 lines:0,1,2,3,4,5,6,7,8,9,11,12,13,14,15,16,17,18,"
       "19"},
      {"jumps in a row, each past the one before",
       join(upTo(0, 4), upTo(7, 7, upTo(10, 19))), true,
       "bad:0 missing:5-6,8-9 lines:0,1,2,3,4,7,10,11,12,13,14,15,16,17,18,19"},
      {"a jump that the footer confirms", upTo(0, 17, {19}), true,
       "bad:0 missing:18-18 lines:0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,"
       "19"},
      {"a jump that the end of the text confirms", upTo(0, 17, {19}), false,
       "bad:0 missing:18-18 lines:0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,"
       "19"},
      {"a stray line that the next falls back behind",
       join(upTo(0, 9, {kStray + 15}), upTo(10, 19)), true,
       "bad:1 missing: lines:" + all},
      {"the same, a bad line between",
       join(upTo(0, 9, {kStray + 15, kBad}), upTo(10, 19)), true,
       "bad:2 missing: lines:" + all},
      {"a stray line just before the next", upTo(0, 9, {kStray + 11, 10, 11}),
       false, "bad:1 missing:12-19 lines:0,1,2,3,4,5,6,7,8,9,10,11"},
      {"a stray line and then its number's own: neither can be told",
       upTo(0, 9, {kStray + 15, 15, 16, 17, 18, 19}), true,
       "bad:2 missing:10-15 lines:0,1,2,3,4,5,6,7,8,9,16,17,18,19"},
      {"a jump and then an earlier line: neither can be told",
       upTo(0, 9, {15, 3, 16, 17, 18, 19}), true,
       "bad:1 missing:10-15 lines:0,1,2,3,4,5,6,7,8,9,16,17,18,19"},
      {"a stray line and then an earlier one: the walk goes on from the gap",
       join(upTo(0, 9, {kStray + 15, 3}), upTo(10, 19)), true,
       "bad:1 missing: lines:" + all},
      {"a jump and then the same line again", upTo(0, 9, {15, 15, 16, 17}),
       true,
       "bad:0 missing:10-14,18-19 lines:0,1,2,3,4,5,6,7,8,9,15,16,17"},
      {"a jump and then a line beyond the part", upTo(0, 9, {15, 300, 16}),
       true, "bad:0 missing:10-14,17-19 lines:0,1,2,3,4,5,6,7,8,9,15,16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = sent[0] + "\n";
    for (const int n : c.lines) {
      if (n == kBad) {
        std::string line = sent[1];
        line[10] = line[20] = ' ';
        text += line + "\n";
      } else if (n >= kStray) {
        // A well-formed line whose number fits this part but whose content does not, so the number
        // alone cannot give it away.
        text += dataLine("stray", n - kStray) + "\n";
      } else {
        // Numbers from 20 on lie beyond the part, whose last line is 19.
        text += (n < 20 ? sent[n + 1] : dataLine("far", n)) + "\n";
      }
    }
    if (c.footer) text += sent.back() + "\n";
    // Set to the opposite of what is expected, so that the check below rests on what the walk
    // returned.
    bool footer = !c.footer;
    const Collector collector =
        walkFirstPart(text, PartBounds::kStoredPart, &footer);
    EXPECT_EQ(footer, c.footer);
    // The footer is checked through the flag above, so it is cut off here; without one, find gives
    // npos and the whole summary is compared.
    EXPECT_EQ(collector.summary().substr(0, collector.summary().find(" foot")),
              c.summary);
    // The summary shows numbers only. A stray line taken in place of the real one with its number
    // would show up just here.
    for (const auto& [number, line] : collector.lines) {
      EXPECT_TRUE(line == sent[number + 1]) << "line " << number << " differs";
    }
  }
}

// A text whose line numbers never go down is walked by the plain rule: a
// line past the next one leaves the lines between missing; a repeated line
// and one beyond the part are passed over. Random texts of lost, damaged,
// repeated and far lines hold the walk to it.
TEST(WalkDataLines, TextsWhoseNumbersNeverGoDownAreWalkedByThePlainRule) {
  constexpr int kLines = 30;
  PartBuilder parts(randomBytes(kLines * 62, 9), "TEST.ZIP", kLines, kTime);
  const std::vector<std::string>& sent = parts.lines(1);
  std::mt19937 random(10);
  for (int round = 0; round < 500; ++round) {
    std::string text = sent[0] + "\n";
    // Filled by calling the visitor directly while the text is built, following the plain rule
    // without a held line.
    Collector expected;
    int prevLine = -1;
    for (int n = 0; n < kLines; ++n) {
      // Of 16 rolls, 0 to 2 lose the line, 3 damages it, 4 repeats it and 5 puts a far line before
      // it; the rest send it as it is.
      const unsigned roll = random() % 16;
      if (roll < 3) continue;  // lost
      std::string line = sent[n + 1];
      // prevLine stays as it was, so the number of a damaged line is also told as missing, by the
      // next good line or at the end.
      if (roll == 3) {
        line[10] = line[20] = ' ';  // beyond repair
        expected.badLine();
      } else {
        if (n > prevLine + 1) expected.missingLines(prevLine + 1, n - 1);
        // An empty buffer will do, since the summaries compared below hold numbers and not the
        // content of lines.
        if (n > prevLine) expected.goodLine(LineBuffer{}, n);
        prevLine = std::max(prevLine, n);
        if (roll == 4) text += line + "\n";  // twice
        // kLines + n is at least 30 while the last line is 29. The far line comes between two real
        // ones, where a held line may still be waiting, and must not disturb it.
        if (roll == 5) text += dataLine("far", kLines + n) + "\n";
      }
      text += line + "\n";
    }
    // Lines lost or damaged at the end have no good line after them to report the gap.
    if (prevLine < kLines - 1) expected.missingLines(prevLine + 1, kLines - 1);
    bool footer = false;
    const Collector walked =
        walkFirstPart(text, PartBounds::kStoredPart, &footer);
    // The walk tells a held line later than the plain rule does, perhaps after a bad line. The
    // summary holds just the number of bad lines, not their place, so the two strings still agree.
    ASSERT_EQ(walked.summary(), expected.summary()) << "round " << round;
  }
}

TEST(PartReader, RepairsTheHeaderAndTheFooter) {
  PartBuilder parts(randomBytes(100, 5), "TEST.ZIP", 10, kTime);
  // Header and footer are copied before the damage, to be compared with what the repair gives
  // back.
  const std::string header = parts.lines(1).front();
  const std::string footer = parts.lines(1).back();
  parts.damageChar(1, 0, 20, 'x');
  parts.damageChar(1, 3, 12, 'y');
  auto in = fileReading(parts.partText(1));
  PartReader reader(*in, PartBounds::kStoredPart);
  HeaderLine line;
  ASSERT_TRUE(reader.findHeader(&line));
  EXPECT_TRUE(line.checkRight);
  // The text is the repaired line and keeps its LF.
  EXPECT_EQ(line.text, header + "\n");
  EXPECT_EQ(line.fieldCount, kHeaderFieldCount);
  EXPECT_FALSE(line.bitEightStripped());
  EXPECT_FALSE(isCorruptedHeader(line, 1, PartHeader()));
  Collector collector;
  EXPECT_TRUE(walkDataLines(reader, lastLineOf(line.fields), collector));
  EXPECT_EQ(collector.footerLine, footer + "\n");
  EXPECT_EQ(collector.time, kTime);

  // A footer without '[' carries no time stamp, so the call must return false and leave no time.
  LineBuffer bare{};
  std::snprintf(bare.data(), bare.size(), " stop_7+. (TEST.P01)\n");
  // Not 0 at the start, so the 0 expected below must have been written by the call.
  FileTime time = 1;
  EXPECT_FALSE(takeFooterLine(bare, &time));
  EXPECT_EQ(time, 0u);
}

TEST(IsCorruptedHeader, TestsEveryPartAgainstPartOne) {
  const long size = 25 * 62 - 7;  // three parts of 10, 10 and 5 lines
  // Sends a line through findHeader, so the header tested has been checked, repaired and scanned
  // like one from a real text.
  auto read = [](const std::string& text) {
    auto in = fileReading(text + "\n");
    PartReader reader(*in, PartBounds::kStoredPart);
    HeaderLine header;
    EXPECT_TRUE(reader.findHeader(&header));
    return header;
  };
  const HeaderLine first = read(headerLine({1, 3, "TEST.ZIP", size, 640, 10}));
  // Part 1 is judged without regard to the reference passed, so an empty one will do. The test
  // stops here on failure, since the other cases rest on these fields.
  ASSERT_FALSE(isCorruptedHeader(first, 1, PartHeader()));
  const PartHeader& reference = first.fields;
  // A name in another case is accepted. Part 2 must repeat the block length 640 of part 1, so 576,
  // which is 9 lines, fails. Part 3 holds the last 303 bytes in 5 lines and must carry 320, so
  // there 640 is the wrong one.
  const struct {
    int part;
    std::string line;
    bool corrupted;
  } cases[] = {
      {2, headerLine({2, 3, "test.zip", size, 640, 10}), false},
      {3, headerLine({3, 3, "TEST.ZIP", size, 320, 10}), false},
      {3, headerLine({3, 3, "TEST.ZIP", size, 640, 10}), true},  // last block
      {2, headerLine({2, 4, "TEST.ZIP", size, 640, 10}), true},
      {2, headerLine({2, 3, "TEST.ARJ", size, 640, 10}), true},
      {2, headerLine({2, 3, "TEST.ZIP", size + 1, 640, 10}), true},
      {2, headerLine({2, 3, "TEST.ZIP", size, 640, 11}), true},
      {2, headerLine({2, 3, "TEST.ZIP", size, 576, 10}), true},
      {1, headerLine({2, 3, "TEST.ZIP", size, 640, 10}), true},  // not part 1
      {1, headerLine({1, 1, "TEST.ZIP", -1, 64, 10}), true},
      {2, " go_7+. 002 of 003 TEST.ZIP", true},  // fields missing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isCorruptedHeader(read(c.line), c.part, reference), c.corrupted)
        << c.part << ": " << c.line;
  }
}

TEST(PartReader, ReadsTheLongNameAfterAShortHeader) {
  PartBuilder parts(randomBytes(100, 7), "TEST.ZIP", 10, kTime);
  // Taken before setLongName changes the header to its short form.
  const std::string fullHeader = parts.lines(1)[0];
  parts.setLongName("x");
  // With a long name set, the first entry holds the header and the name line together. What
  // follows the first line end is cut off, so that each case can supply its own name line, and the
  // name "x" plays no part.
  const std::string shortHeader =
      parts.lines(1)[0].substr(0, parts.lines(1)[0].find('\n'));
  // A line with a right check is valid even without a '/', but then gives no name. One with a '/'
  // and no right check is not valid, and behind a full header even a good name line is refused.
  const struct {
    std::string header;
    std::string nameLine;
    bool valid;
    std::string name;
  } cases[] = {
      {shortHeader, framedLine("/a long file name.zip/"), true,
       "a long file name.zip"},
      {shortHeader, framedLine("no slash"), true, ""},
      {shortHeader, "/not framed/", false, ""},
      {fullHeader, framedLine("/full header/"), false, ""},
  };
  for (const auto& c : cases) {
    auto in = fileReading(c.header + "\n" + c.nameLine + "\n");
    PartReader reader(*in, PartBounds::kStoredPart);
    HeaderLine line;
    ASSERT_TRUE(reader.findHeader(&line));
    const LongNameLine longName = reader.readLongName(line);
    // The text is kept whether or not the line is valid, so a caller can still see what stood
    // there.
    EXPECT_EQ(longName.text, c.nameLine + "\n");
    EXPECT_EQ(longName.valid, c.valid) << c.nameLine;
    EXPECT_EQ(longName.name, c.name) << c.nameLine;
  }
}

}  // namespace
}  // namespace kolvex::testing
