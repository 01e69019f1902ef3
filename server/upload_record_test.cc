/*
 * Checks three text formats, uploader records, batches of held correction lines and the journal of
 * joined files, by formatting values, parsing the text again and comparing. Several cases cut,
 * change or extend the text before parsing, and expect a damaged line to be lost without the good
 * lines around it. Where files are needed, a TestWorld supplies the file system, so a DOS path
 * such as \store\TEST.UPL can also be examined on the host as store/TEST.UPL.
 */
#include "server/upload_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "codec/line_format.h"
#include "testing/test_run.h"
#include "testing/test_util.h"

namespace kolvex {
namespace {

UploaderRecord sampleRecord() {
  UploaderRecord record;
  record.time = 1798804800;
  record.storedName = "TEST.P02";
  record.senderCall = "DL1ABC";
  record.replyType = 'P';
  record.replyTo = "DL1ABC";
  record.replyAt = "DB0XYZ.#BAY.DEU.EU";
  record.serverName = "KOLVEX";
  record.destination = "\\PUB\\NEW.ZIP";
  record.titleDir = "\\SUB/";
  // The blank, the percent sign and the tab would each upset a line of blank-separated fields, so
  // this text must travel as a%20b%25c%09z and come back unchanged.
  record.passText = "a b%c\tz";
  return record;
}

// Compares field by field, so a mismatch names the field. A field added to the record must be
// added here too, or the round trip would pass without checking it.
void expectSame(const UploaderRecord& a, const UploaderRecord& b) {
  EXPECT_EQ(a.time, b.time);
  EXPECT_EQ(a.storedName, b.storedName);
  EXPECT_EQ(a.senderCall, b.senderCall);
  EXPECT_EQ(a.replyType, b.replyType);
  EXPECT_EQ(a.replyTo, b.replyTo);
  EXPECT_EQ(a.replyAt, b.replyAt);
  EXPECT_EQ(a.serverName, b.serverName);
  EXPECT_EQ(a.destination, b.destination);
  EXPECT_EQ(a.titleDir, b.titleDir);
  EXPECT_EQ(a.passText, b.passText);
}

TEST(UploaderRecord, ReadsBackWhatItWrites) {
  UploaderRecord plain = sampleRecord();
  UploaderRecord empty;  // every text empty, no destination
  UploaderRecord blankEnds = sampleRecord();
  // The trailing blank must survive, which it would not if the reader trimmed its fields.
  blankEnds.replyTo = "USER2 ";
  blankEnds.destination = "";
  for (const UploaderRecord& record : {plain, empty, blankEnds}) {
    const std::string line = formatUploaderRecord(record);
    ASSERT_EQ(line.back(), '\n');
    // The first line end is also the last byte, so one record takes exactly one line and a file
    // can be split at line ends.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    UploaderRecord read;
    ASSERT_TRUE(parseUploaderRecord(line.substr(0, line.size() - 1), &read))
        << line;
    expectSame(read, record);
  }
  // Blanks, '%' and control bytes never reach the line as they are.
  EXPECT_NE(formatUploaderRecord(plain).find("=a%20b%25c%09z"),
            std::string::npos);
}

TEST(UploaderRecord, PassesOverTornAndForeignLines) {
  const std::string whole = formatUploaderRecord(sampleRecord());
  std::string changed = whole;
  // Picks a digit that differs from the byte already there, so the line is changed whatever the
  // sample holds. Its length and line end stay as they were.
  changed[5] = changed[5] == '9' ? '8' : '9';
  const struct {
    const char* why;
    std::string text;
    size_t records;
    int torn;
  } cases[] = {
      {"two whole records", whole + whole, 2, 0},
      {"the last cut short by a crash", whole + whole.substr(0, 30), 1, 1},
      {"a cut line, then a whole one", whole.substr(0, 30) + "\n" + whole, 1,
       1},
      {"a byte changed", changed + whole, 1, 1},
      {"a later version", "U2 1 =X #00000000\n" + whole, 1, 1},
      {"a line end only", whole.substr(0, whole.size() - 1), 0, 1},
      {"CR LF line ends", whole.substr(0, whole.size() - 1) + "\r\n", 1, 0},
      {"empty", "", 0, 0},
  };
  // A record counts only with its line end: without the final '\n' the text gives no record and
  // one torn line, though the other bytes are all there. A CR before the LF does no harm.
  for (const auto& c : cases) {
    int torn = 0;
    EXPECT_EQ(parseUploaderRecords(c.text, &torn).size(), c.records) << c.why;
    EXPECT_EQ(torn, c.torn) << c.why;
  }
}

TEST(UploaderRecord, AppendsPrivatelyAfterATornLine) {
  testing::TestWorld world;
  FileSystem& fs = world.fileSystem();
  const std::string path = uploadFilePath("\\store\\", "test", kUploaderSuffix);
  EXPECT_EQ(path, "\\store\\TEST.UPL");

  // A directory from before keeps working: no record, the uploader unknown.
  std::vector<UploaderRecord> records;
  ASSERT_TRUE(readUploaderRecords(fs, path, &records).ok());
  EXPECT_TRUE(records.empty());

  UploaderRecord first = sampleRecord();
  ASSERT_TRUE(appendUploaderRecord(fs, path, first).ok());
  struct stat info{};
  ASSERT_EQ(::stat(world.at("store/TEST.UPL").c_str(), &info), 0);
  // The mask drops the file type bits from st_mode; what remains must be read and write for the
  // owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A crash cut the next append short; the one after stands on its own line.
  const std::string text = testing::readFile(world.at("store/TEST.UPL"));
  // The 20 added bytes have no line end. If the next append ran straight on from them, the second
  // record would become part of the torn line and only the first would read back.
  testing::writeFile(world.at("store/TEST.UPL"), text + text.substr(0, 20));
  UploaderRecord second = sampleRecord();
  second.storedName = "TEST.COR";
  ASSERT_TRUE(appendUploaderRecord(fs, path, second).ok());
  int torn = 0;
  ASSERT_TRUE(readUploaderRecords(fs, path, &records, &torn).ok());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(torn, 1);
  EXPECT_EQ(records[0].storedName, "TEST.P02");
  EXPECT_EQ(records[1].storedName, "TEST.COR");
}

// A good data line of `part`'s line `line`, from bytes that differ by line.
std::string dataLine(int line, uint8_t seed) {
  uint8_t bytes[kLineDataBytes];
  for (int i = 0; i < kLineDataBytes; ++i) {
    bytes[i] = static_cast<uint8_t>(seed + i * 7 + line);
  }
  char text[kLineBufferSize] = {};
  encodeLine(bytes, line, text);
  // The length is given, so the text is exactly one line's characters with no line end; callers
  // add '\n' themselves.
  return std::string(text, kLineLength);
}

TEST(HeldLines, BatchesReadBackWithTheirWholeLinesOnly) {
  HeldBatch batch;
  batch.fileName = "TEST.ZIP";
  batch.fileSize = 12345;
  batch.linesPerPart = 0x87;
  batch.time = 0x5A2B3C4D;
  batch.lines = {{3, 0, dataLine(0, 1)},
                 {2, 0x1B, dataLine(0x1B, 2)},
                 {2, 0x1A, dataLine(0x1A, 3)}};
  const std::string text = formatHeldBatch(batch);
  EXPECT_TRUE(text.starts_with(
      "7PLUS held: TEST.ZIP 12345 087 [5A2B3C4D]\n P02:\n"))
      << text;
  EXPECT_TRUE(text.ends_with(" P00:\n"));

  HeldBatch named = batch;
  // Without a time stamp the bracketed field is left out of the head, and a long name follows
  // between slashes.
  named.time = 0;
  named.longName = "a long name.zip";
  EXPECT_EQ(formatHeldHead(named),
            "7PLUS held: TEST.ZIP 12345 087 /a long name.zip/\n");

  std::string damaged = dataLine(5, 9);
  damaged[10] = damaged[10] == 'A' ? 'B' : 'A';
  // The end marker takes 6 of the 40 bytes removed; the other 34 come off the end of the last data
  // line, which leaves two whole lines of three.
  const std::string torn = text.substr(0, text.size() - 40);
  const std::string withDamage =
      formatHeldHead(batch) + " P04:\n" + damaged + "\n" + dataLine(6, 9) +
      "\n P00:\n";
  const struct {
    const char* why;
    std::string text;
    std::vector<size_t> lines;  // whole lines per batch
  } cases[] = {
      {"one batch", text, {3}},
      {"two rounds", text + formatHeldBatch(named), {3, 3}},
      {"a batch cut short, then another", torn + "\n" + text, {2, 3}},
      {"a damaged line passed over", withDamage, {1}},
      {"lines before any head", dataLine(1, 1) + "\n" + text, {3}},
      {"lines after the end marker", text + dataLine(1, 1) + "\n", {3}},
  };
  for (const auto& c : cases) {
    const std::vector<HeldBatch> batches = parseHeldBatches(c.text);
    // Must stop the test on a mismatch, since the loop below indexes c.lines by batch number.
    ASSERT_EQ(batches.size(), c.lines.size()) << c.why;
    for (size_t i = 0; i < batches.size(); ++i) {
      EXPECT_EQ(batches[i].lines.size(), c.lines[i]) << c.why;
    }
  }
  const std::vector<HeldBatch> two =
      parseHeldBatches(text + formatHeldBatch(named));
  EXPECT_EQ(two[0].fileName, "TEST.ZIP");
  EXPECT_EQ(two[0].fileSize, 12345);
  EXPECT_EQ(two[0].linesPerPart, 0x87);
  EXPECT_EQ(two[0].time, 0x5A2B3C4Du);
  EXPECT_EQ(two[1].longName, "a long name.zip");
  EXPECT_EQ(two[0].lines[0].part, 2);
  EXPECT_EQ(two[0].lines[0].line, 0x1A);
  EXPECT_EQ(two[0].lines[2].part, 3);
  EXPECT_EQ(two[0].lines[2].text, dataLine(0, 1));
}

TEST(HeldLines, ABatchFitsTheFileWhoseFieldsItShares) {
  HeldBatch batch;
  batch.fileName = "TEST.ZIP";
  batch.fileSize = 12345;
  batch.linesPerPart = 0x87;
  batch.time = 0x5A2B3C4D;
  EXPECT_TRUE(heldBatchFits(batch, "test.zip", 12345, 0x87, 0x5A2B3C4D));
  // A zero time stamp on the file's side matches too. The four refusals below each change a single
  // field, so each shows that its field alone is enough to refuse.
  EXPECT_TRUE(heldBatchFits(batch, "TEST.ZIP", 12345, 0x87, 0));
  EXPECT_FALSE(heldBatchFits(batch, "TEST.ARJ", 12345, 0x87, 0x5A2B3C4D));
  EXPECT_FALSE(heldBatchFits(batch, "TEST.ZIP", 12346, 0x87, 0x5A2B3C4D));
  EXPECT_FALSE(heldBatchFits(batch, "TEST.ZIP", 12345, 0x88, 0x5A2B3C4D));
  EXPECT_FALSE(heldBatchFits(batch, "TEST.ZIP", 12345, 0x87, 0x5A2B3C4E));
  batch.time = 0;  // a correction without a time stamp fits any version
  EXPECT_TRUE(heldBatchFits(batch, "TEST.ZIP", 12345, 0x87, 0x5A2B3C4E));
}

TEST(JoinJournal, FindsJoinedFilesAndStaysBounded) {
  testing::TestWorld world;
  FileSystem& fs = world.fileSystem();
  const int64_t day = 24 * 3600;
  const int64_t start = 1798804800;
  JoinedFile joined{start, "f.bin", 4000, 0x5A2B3C4D};
  ASSERT_TRUE(addToJoinJournal(fs, "\\store\\", "jnl.$$$", joined).ok());
  std::vector<JoinedFile> journal;
  ASSERT_TRUE(readJoinJournal(fs, "\\store\\", &journal).ok());
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].fileName, "F.BIN");
  EXPECT_TRUE(findJoined(journal, "F.Bin", 4000, 0x5A2B3C4D));
  EXPECT_TRUE(findJoined(journal, "f.bin", 4000, 0));
  EXPECT_FALSE(findJoined(journal, "f.bin", 4001, 0x5A2B3C4D));
  EXPECT_FALSE(findJoined(journal, "f.bin", 4000, 0x5A2B3C4E));

  // Many joins: the journal keeps the newest within its limits, by count
  // and by age.
  const JournalLimits limits{10 * day, 8};
  // Joins come a quarter of a day apart, so the last is 7.5 days after the start, within the 10
  // days allowed. It is therefore the count that pushes out f.bin here.
  for (int i = 1; i <= 30; ++i) {
    JoinedFile next{start + i * day / 4, "g" + std::to_string(i) + ".bin", i,
                    static_cast<FileTime>(i)};
    ASSERT_TRUE(
        addToJoinJournal(fs, "\\store\\", "jnl.$$$", next, limits).ok());
    ASSERT_TRUE(readJoinJournal(fs, "\\store\\", &journal).ok());
    // Checked after every addition; the bound leaves room for two entries above the limit of 8.
    EXPECT_LE(journal.size(), 10u) << i;
  }
  EXPECT_FALSE(findJoined(journal, "f.bin", 4000, 0)) << "older than kept";
  EXPECT_TRUE(findJoined(journal, "g30.bin", 30, 30));
  // g23 to g30 are the eight newest entries, so g23 is the oldest that the count must keep.
  EXPECT_TRUE(findJoined(journal, "g23.bin", 23, 23));
  // At 40 days this is 32.5 days after g30, the newest entry before it, so the age limit alone
  // empties the journal of the others.
  JoinedFile late{start + 40 * day, "h.bin", 1, 1};
  ASSERT_TRUE(addToJoinJournal(fs, "\\store\\", "jnl.$$$", late, limits).ok());
  ASSERT_TRUE(readJoinJournal(fs, "\\store\\", &journal).ok());
  EXPECT_EQ(journal.size(), 1u) << "every other entry is too old";
  // The name passed to each addition is that of a work file, which must be gone from the current
  // directory afterwards.
  EXPECT_FALSE(testing::fileExists(world.at("jnl.$$$")));
}

}  // namespace
}  // namespace kolvex
