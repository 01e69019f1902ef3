// The readers of the server's records beside stored uploads (who sent an
// upload, the held correction lines, the journal of joined files) on any
// text: every record they take is written back as it was read, and a torn
// end never costs a whole record before it.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "server/upload_record.h"

namespace {

using namespace kolvex;

// Compares field by field, so a field added to the record must be added here too, or the round
// trip below would not notice its loss.
bool sameRecord(const UploaderRecord& a, const UploaderRecord& b) {
  return a.time == b.time && a.storedName == b.storedName &&
         a.senderCall == b.senderCall && a.replyType == b.replyType &&
         a.replyTo == b.replyTo && a.replyAt == b.replyAt &&
         a.serverName == b.serverName && a.destination == b.destination &&
         a.titleDir == b.titleDir && a.passText == b.passText;
}

void checkUploaderRecords(std::string_view text) {
  int torn = 0;
  // The input itself may be damaged in any way, so the count of torn lines is only required not to
  // be negative. The strict count comes later, on text the formatter wrote.
  const std::vector<UploaderRecord> records = parseUploaderRecords(text, &torn);
  FUZZ_CHECK(torn >= 0, "torn lines are counted");
  std::string written;
  for (const UploaderRecord& record : records) {
    const std::string line = formatUploaderRecord(record);
    FUZZ_CHECK(line.find('\n') == line.size() - 1,
               "a record is one line, whatever its texts hold");
    UploaderRecord again;
    // The single-record parser is given the line without its closing newline, which is why the
    // last character is cut off.
    FUZZ_CHECK(parseUploaderRecord(line.substr(0, line.size() - 1), &again) &&
                   sameRecord(again, record),
               "a record reads back as it was written");
    written += line;
  }
  // What was read, written anew, reads the same; cut anywhere, it loses at
  // most the record that was cut.
  const std::vector<UploaderRecord> reread = parseUploaderRecords(written);
  FUZZ_CHECK(reread.size() == records.size(), "records written read back");
  if (!written.empty()) {
    // The remainder keeps the cut below the written size, so at least the last newline goes, and
    // the same input cuts at the same place each time. With records of 40 and 60 bytes and an
    // input of 250 bytes, the cut is 250 % 100 = 50: one newline is left, so exactly one record
    // must be read and the 10 bytes after it must not count as another.
    const size_t cut = text.size() % written.size();
    const size_t whole =
        parseUploaderRecords(std::string_view(written).substr(0, cut)).size();
    const auto lines = static_cast<size_t>(
        std::count(written.begin(), written.begin() + cut, '\n'));
    FUZZ_CHECK(whole == lines, "a cut costs only the record it cuts");
  }
}

void checkHeldBatches(std::string_view text) {
  const std::vector<HeldBatch> batches = parseHeldBatches(text);
  std::string written;
  for (const HeldBatch& batch : batches) {
    for (const HeldLine& line : batch.lines) {
      // Starts at -1 and is then compared with the stored line number, so the number carried in
      // the text and the one kept beside it must agree.
      int number = -1;
      FUZZ_CHECK(line.part >= 1 && line.part <= 255 &&
                     isWholeDataLine(line.text, &number) && number == line.line,
                 "a held line is a whole data line of a part");
    }
    written += formatHeldBatch(batch);
  }
  // All batches are read back from one joined text, which also shows that neighbours neither merge
  // nor split. The counts are compared before the loop because it indexes both lists by the same
  // position.
  const std::vector<HeldBatch> reread = parseHeldBatches(written);
  FUZZ_CHECK(reread.size() == batches.size(), "batches written read back");
  for (size_t i = 0; i < batches.size(); ++i) {
    FUZZ_CHECK(reread[i].lines.size() == batches[i].lines.size() &&
                   reread[i].fileSize == batches[i].fileSize &&
                   reread[i].linesPerPart == batches[i].linesPerPart &&
                   reread[i].time == batches[i].time,
               "a batch reads back with its lines and fields");
  }
}

void checkJournal(std::string_view text) {
  const std::vector<JoinedFile> journal = parseJoinJournal(text);
  for (const JoinedFile& joined : journal) {
    JoinedFile again;
    const std::string line = formatJoinedFile(joined);
    FUZZ_CHECK(parseJoinedFile(line.substr(0, line.size() - 1), &again) &&
                   again.when == joined.when &&
                   again.fileName == joined.fileName &&
                   again.fileSize == joined.fileSize &&
                   again.time == joined.time,
               "a journal entry reads back as it was written");
  }
}

}  // namespace

// The same bytes go to all three readers, with no byte spent on choosing one, so a sample of any
// of the record kinds works as a seed unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkUploaderRecords(text);
  checkHeldBatches(text);
  checkJournal(text);
  return 0;
}
