/*
 * Turns the uploader records, held lines and join journal into text lines and back, and reads,
 * appends and rewrites the files that hold them. On the way out a format function builds the text,
 * sealed() adds a check to uploader and journal lines, and appendDurably() writes and syncs it. On
 * the way in readWhole() loads the file, forEachWholeLine() cuts it up, and a parser refuses each
 * line that does not verify. Held lines have no such check: each data line is judged by the checks
 * it carries. No state is kept between calls, and only addToJoinJournal() replaces a file instead
 * of appending.
 */
#include "server/upload_record.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <memory>

#include "codec/line_format.h"
#include "platform/dos_path.h"

namespace kolvex {

namespace {

constexpr std::string_view kRecordTag = "U1";
constexpr std::string_view kJournalTag = "J1";
constexpr size_t kRecordFields = 12;  // tag, time, nine texts, check
constexpr size_t kJournalFields = 6;  // tag, when, name, size, time, check
constexpr int kMaxPart = 255;
constexpr int kMaxLine = 511;

// Blanks are not merged: "a  b" gives "a", "" and "b", so a doubled blank changes the field count
// and the line is refused. The views point into `line` and live only as long as its text.
std::vector<std::string_view> splitBlanks(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  // The test is <= so that a blank at the very end still yields a last, empty field: "a " gives
  // "a" and "".
  while (start <= line.size()) {
    const size_t end = line.find(' ', start);
    fields.push_back(line.substr(start, end == std::string_view::npos
                                            ? std::string_view::npos
                                            : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return fields;
}

// The whole text must be the number: a leading blank, a '+', a "0x", trailing characters and a
// value too large for Number all fail. "12x" fails too, but leaves 12 in *value, so callers must
// not use the value after false.
template <typename Number>
bool parseNumber(std::string_view text, Number* value, int base = 10) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, *value, base);
  return error == std::errc() && stop == end;
}

// The width is fixed because unsealed() accepts exactly eight digits; 0x1F is written "0000001F".
std::string hex8(uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

// The line with " #<check>" and its line end.
std::string sealed(std::string line) {
  // The check is taken before " #" is added, so it covers exactly the text that unsealed() cuts
  // out again.
  const uint32_t check = recordCheck(line);
  line += " #";
  line += hex8(check);
  line += '\n';
  return line;
}

// The text before " #<check>" when the check fits it.
bool unsealed(std::string_view line, std::string_view* body) {
  // The check stands last, so the search runs from the end. Text fields cannot hold a blank of
  // their own, as escapeField() writes it as "%20".
  const size_t mark = line.rfind(" #");
  if (mark == std::string_view::npos) return false;
  uint32_t check = 0;
  const std::string_view digits = line.substr(mark + 2);
  if (digits.size() != 8 || !parseNumber(digits, &check, 16)) return false;
  *body = line.substr(0, mark);
  // *body is set even when the check differs, so it counts only when the result is true.
  return recordCheck(*body) == check;
}

// The fields of a sealed record line of `tag` before its check: false
// when the check differs or the line has not `count` fields with it.
bool sealedFields(std::string_view line, std::string_view tag, size_t count,
                  std::vector<std::string_view>* fields) {
  std::string_view body;
  if (!unsealed(line, &body)) return false;
  *fields = splitBlanks(body);
  // The size is tested before the tag is read. A line with a fitting check but another tag is
  // refused here, which is how lines of a different layout are passed over.
  return fields->size() == count - 1 && (*fields)[0] == tag;
}

// The whole lines of `text`: a last line without its line end is torn.
template <typename Visit>
void forEachWholeLine(std::string_view text, int* tornLines, Visit visit) {
  // `visit` returns whether it took the line. With a counter given, each refused line and an
  // unended last line add one to it; it is never set to 0 here, so the caller must start it.
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      if (tornLines) ++*tornLines;
      return;
    }
    std::string_view line = text.substr(start, end - start);
    // Lines ended with CR LF are read as well; the CR must go first, since it would spoil the
    // check or the length of a data line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The order of the tests matters: empty lines are neither visited nor counted, and `visit`
    // must run before tornLines is tested, or callers that pass no counter would get no lines at
    // all.
    if (!line.empty() && !visit(line) && tornLines) ++*tornLines;
    start = end + 1;
  }
}

// A read error leaves the part read so far in *text, so callers look at the status first. A
// missing file comes back as kNotFound, which they treat as an empty one.
IoStatus readWhole(FileSystem& fileSystem, std::string_view path,
                   std::string* text) {
  text->clear();
  std::unique_ptr<FileHandle> file;
  IoStatus status = fileSystem.open(path, OpenMode::kRead, &file);
  if (!status.ok()) return status;
  char block[16384];
  for (;;) {
    size_t count = 0;
    status = file->read(block, sizeof block, &count);
    if (!status.ok() || count == 0) break;
    text->append(block, count);
  }
  return status;
}

// True when the file ends in the middle of a line: a crash cut the last
// write short.
bool endsTorn(FileSystem& fileSystem, std::string_view path) {
  // Every failure answers false, and the append then goes ahead without an extra line end. A file
  // that does not exist yet takes this way.
  std::unique_ptr<FileHandle> file;
  if (!fileSystem.open(path, OpenMode::kRead, &file).ok()) return false;
  int64_t size = 0;
  // An empty file has no last byte; without this test the seek would go to -1.
  if (!file->size(&size).ok() || size == 0) return false;
  char last = '\n';
  size_t count = 0;
  if (!file->seek(size - 1).ok() || !file->read(&last, 1, &count).ok()) {
    return false;
  }
  return count == 1 && last != '\n';
}

// Appends `text` to `path` as a whole line (or lines) and makes it durable.
IoStatus appendDurably(FileSystem& fileSystem, std::string_view path,
                       std::string text) {
  // Without this line end the new record would run on from the torn one, and both would fail as
  // one line. If the crash cut off nothing but the line end, the old record becomes whole again.
  if (endsTorn(fileSystem, path)) text.insert(text.begin(), '\n');
  std::unique_ptr<FileHandle> file;
  IoStatus status = fileSystem.openPrivate(path, OpenMode::kAppend, &file);
  if (!status.ok()) return status;
  status = file->write(text.data(), text.size());
  // Success is reported only after the sync. A write that fails halfway may leave a torn line,
  // which the next append closes.
  if (status.ok()) status = file->sync();
  return status;
}

std::string hexTime(FileTime time) {
  char text[16];
  std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(time));
  return text;
}

// " P%02x:" as a correction writes it, or any marker line of that form.
bool markerValue(std::string_view line, char letter, int* value) {
  if (line.size() < 4 || line[0] != ' ' || line[1] != letter ||
      line.back() != ':') {
    return false;
  }
  // Taking 3 from the size drops the blank, the letter and the colon: " P1f:" has 5 characters,
  // leaving "1f", which is 31. The range of the value is left to the caller.
  return parseNumber(line.substr(2, line.size() - 3), value, 16);
}

// "7PLUS held: NAME.EXT size lpp [time] /long name/".
bool parseHeldHead(std::string_view line, HeldBatch* batch) {
  if (!line.starts_with(kHeldHeadPrefix)) return false;
  std::string_view rest = line.substr(kHeldHeadPrefix.size());
  // The long name is cut off before the split because it may hold blanks. "A.TXT 5000 08A [5A] /my
  // file.txt/" leaves four fields: the name, size 5000, 138 lines per part and time 0x5A.
  const size_t slash = rest.find(" /");
  if (slash != std::string_view::npos) {
    const std::string_view longName = rest.substr(slash + 2);
    if (longName.empty() || longName.back() != '/') return false;
    batch->longName = std::string(longName.substr(0, longName.size() - 1));
    rest = rest.substr(0, slash);
  }
  const std::vector<std::string_view> fields = splitBlanks(rest);
  if (fields.size() < 3 || fields.size() > 4 || fields[0].empty()) {
    return false;
  }
  batch->fileName = std::string(fields[0]);
  if (!parseNumber(fields[1], &batch->fileSize) ||
      !parseNumber(fields[2], &batch->linesPerPart, 16)) {
    return false;
  }
  // With three fields the time keeps its 0, which means none. A fourth field must be brackets
  // around at least one hex digit.
  if (fields.size() == 4) {
    const std::string_view time = fields[3];
    if (time.size() < 3 || time.front() != '[' || time.back() != ']' ||
        !parseNumber(time.substr(1, time.size() - 2), &batch->time, 16)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool isWholeDataLine(std::string_view text, int* line) {
  // The length must be tested before the copy, as a longer text would run past the end of the
  // buffer.
  if (text.size() != static_cast<size_t>(kLineLength)) return false;
  LineBuffer buffer{};
  std::copy(text.begin(), text.end(), buffer.begin());
  // lineChecks() gives the computed checks beside those stored in the line; both pairs must agree
  // before the line number is believed.
  const LineChecks checks = lineChecks(buffer.data());
  if (checks.dataCrc != checks.storedCrc ||
      checks.lineCheck != checks.storedLineCheck ||
      checks.lineNumber > kMaxLine) {
    return false;
  }
  *line = checks.lineNumber;
  return true;
}

bool isUploadRecordName(std::string_view name) {
  const std::string upper = upperCase(fileNamePart(name));
  const std::string_view extension = fromFirstDot(upper);
  return upper == kJoinJournalName || extension == kUploaderSuffix ||
         extension == kHeldLinesSuffix;
}

std::string uploadFilePath(std::string_view storageDirectory,
                           std::string_view stem, std::string_view suffix) {
  // The parts are simply joined, so storageDirectory must already end with its separator. The same
  // holds for joinJournalPath().
  return std::string(storageDirectory) + upperCase(stem) + std::string(suffix);
}

std::string uploadStem(std::string_view nameOrPath) {
  return upperCase(cutAtFirstDot(fileNamePart(nameOrPath)));
}

std::string joinJournalPath(std::string_view storageDirectory) {
  return std::string(storageDirectory) + std::string(kJoinJournalName);
}

// The multiplication is meant to wrap at 32 bits. The cast to uint8_t keeps bytes above 0x7F from
// being sign-extended where char is signed. A change to this function makes every stored uploader
// and journal line fail its check.
uint32_t recordCheck(std::string_view text) {
  uint32_t hash = 2166136261u;
  for (const char c : text) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  return hash;
}

std::string escapeField(std::string_view text) {
  // The leading '=' keeps an empty text from becoming an empty field, and tells a destination "-",
  // written "=-", from the bare "-" for none.
  std::string field = "=";
  for (const char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    // The blank (0x20) and line ends fall below 0x21, so a text can split neither its field nor
    // its line. '%' is escaped to keep decoding unambiguous: "A B%" becomes "=A%20B%25".
    if (byte < 0x21 || byte > 0x7E || c == '%') {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned>(byte));
      field += code;
    } else {
      field += c;
    }
  }
  return field;
}

// *text is cleared and filled along the way, so after false it may hold the start of the text.
bool unescapeField(std::string_view field, std::string* text) {
  if (field.empty() || field[0] != '=') return false;
  text->clear();
  for (size_t i = 1; i < field.size(); ++i) {
    const auto byte = static_cast<uint8_t>(field[i]);
    if (byte < 0x21 || byte > 0x7E) return false;
    if (field[i] != '%') {
      *text += field[i];
      continue;
    }
    unsigned value = 0;
    // Two digits must follow the '%': "=%2" has 3 characters, and at i = 1 the test 3 >= 3 refuses
    // it, while "=%20" passes.
    if (i + 2 >= field.size() ||
        !parseNumber(field.substr(i + 1, 2), &value, 16)) {
      return false;
    }
    *text += static_cast<char>(value);
    // Skips the two digits; the loop's own step then passes the '%'.
    i += 2;
  }
  return true;
}

// ---- The uploader record ------------------------------------------------

std::string formatUploaderRecord(const UploaderRecord& record) {
  // The order of the fields is the file format: parseUploaderRecord() reads them by index, so the
  // two must change together, along with the tag and kRecordFields.
  std::string line(kRecordTag);
  line += ' ' + std::to_string(record.time);
  line += ' ' + escapeField(record.storedName);
  line += ' ' + escapeField(record.senderCall);
  line += ' ' + escapeField(std::string(1, record.replyType));
  line += ' ' + escapeField(record.replyTo);
  line += ' ' + escapeField(record.replyAt);
  line += ' ' + escapeField(record.serverName);
  line += ' ' + (record.destination ? escapeField(*record.destination)
                                    : std::string("-"));
  line += ' ' + escapeField(record.titleDir);
  line += ' ' + escapeField(record.passText);
  return sealed(std::move(line));
}

bool parseUploaderRecord(std::string_view line, UploaderRecord* record) {
  std::vector<std::string_view> fields;
  if (!sealedFields(line, kRecordTag, kRecordFields, &fields)) return false;
  // Parsing goes into a local record, so *record is left untouched when any field fails.
  UploaderRecord parsed;
  std::string type;
  if (!parseNumber(fields[1], &parsed.time) ||
      !unescapeField(fields[2], &parsed.storedName) ||
      !unescapeField(fields[3], &parsed.senderCall) ||
      !unescapeField(fields[4], &type) || type.size() != 1 ||
      !unescapeField(fields[5], &parsed.replyTo) ||
      !unescapeField(fields[6], &parsed.replyAt) ||
      !unescapeField(fields[7], &parsed.serverName) ||
      !unescapeField(fields[9], &parsed.titleDir) ||
      !unescapeField(fields[10], &parsed.passText)) {
    return false;
  }
  parsed.replyType = type[0];
  // Only the bare "-" means that there was no destination; "=" alone is a destination with empty
  // text.
  if (fields[8] != "-") {
    std::string destination;
    if (!unescapeField(fields[8], &destination)) return false;
    parsed.destination = std::move(destination);
  }
  *record = std::move(parsed);
  return true;
}

std::vector<UploaderRecord> parseUploaderRecords(std::string_view text,
                                                 int* tornLines) {
  std::vector<UploaderRecord> records;
  forEachWholeLine(text, tornLines, [&](std::string_view line) {
    UploaderRecord record;
    if (!parseUploaderRecord(line, &record)) return false;
    records.push_back(std::move(record));
    return true;
  });
  return records;
}

IoStatus appendUploaderRecord(FileSystem& fileSystem, std::string_view path,
                              const UploaderRecord& record) {
  return appendDurably(fileSystem, path, formatUploaderRecord(record));
}

IoStatus readUploaderRecords(FileSystem& fileSystem, std::string_view path,
                             std::vector<UploaderRecord>* records,
                             int* tornLines) {
  records->clear();
  std::string text;
  const IoStatus status = readWhole(fileSystem, path, &text);
  // *records was cleared above, so a missing file gives an empty list, while any other error
  // reaches the caller.
  if (status.code == IoCode::kNotFound) return IoStatus::success();
  if (!status.ok()) return status;
  *records = parseUploaderRecords(text, tornLines);
  return IoStatus::success();
}

// ---- Held lines ----------------------------------------------------------

bool heldBatchFits(const HeldBatch& batch, std::string_view fileName,
                   int32_t fileSize, uint16_t linesPerPart, FileTime time) {
  // The name must match in every case, while a 0 on either side leaves size, lines per part or
  // time open. A batch without a time stamp thus fits a file with any time.
  return upperCase(batch.fileName) == upperCase(fileName) &&
         (batch.fileSize == 0 || fileSize == 0 || batch.fileSize == fileSize) &&
         (batch.linesPerPart == 0 || linesPerPart == 0 ||
          batch.linesPerPart == linesPerPart) &&
         (batch.time == 0 || time == 0 || batch.time == time);
}

std::string formatHeldHead(const HeldBatch& batch) {
  char numbers[48];
  std::snprintf(numbers, sizeof numbers, " %ld %03X",
                static_cast<long>(batch.fileSize),
                static_cast<unsigned>(batch.linesPerPart));
  std::string line(kHeldHeadPrefix);
  line += upperCase(batch.fileName);
  line += numbers;
  // Time and long name are left out when absent, and parseHeldHead() then leaves them at 0 and
  // empty.
  if (batch.time != 0) line += " [" + hexTime(batch.time) + "]";
  if (!batch.longName.empty()) line += " /" + batch.longName + "/";
  line += '\n';
  return line;
}

std::string formatHeldBatch(const HeldBatch& batch) {
  // Pointers are sorted instead of the lines, so the batch stays as it is and no text is copied.
  std::vector<const HeldLine*> lines;
  for (const HeldLine& line : batch.lines) lines.push_back(&line);
  // The sort is stable, so two copies of the same line of a part are written in the order they
  // came.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const HeldLine* a, const HeldLine* b) {
                     return a->part != b->part ? a->part < b->part
                                               : a->line < b->line;
                   });
  std::string text = formatHeldHead(batch);
  // Held parts start at 1, so the first line always differs from this 0 and gets a marker. A line
  // with part 0 would be written without one, and the reader would drop it.
  int part = 0;
  for (const HeldLine* line : lines) {
    if (line->part != part) {
      part = line->part;
      char marker[16];
      std::snprintf(marker, sizeof marker, " P%02x:\n",
                    static_cast<unsigned>(part));
      text += marker;
    }
    text += line->text;
    text += '\n';
  }
  text += " P00:\n";
  return text;
}

std::vector<HeldBatch> parseHeldBatches(std::string_view text) {
  std::vector<HeldBatch> batches;
  bool open = false;  // a batch takes lines
  int part = 0;       // 0: no part marker read since the head
  // The visitor's results are not used here, since no counter is passed; false merely marks a line
  // that was passed over.
  forEachWholeLine(text, nullptr, [&](std::string_view line) {
    HeldBatch head;
    // A head opens a new batch even when the one before has no end marker, so a batch cut short
    // keeps its lines and does not swallow the next.
    if (parseHeldHead(line, &head)) {
      batches.push_back(std::move(head));
      open = true;
      part = 0;
      return true;
    }
    if (!open) return false;
    int value = 0;
    if (markerValue(line, 'P', &value)) {
      if (value == 0) open = false;
      // Marker 0 ends the batch. A value above 255 leaves it open but sets no part, so data lines
      // are dropped until the next good marker.
      part = value >= 1 && value <= kMaxPart ? value : 0;
      return true;
    }
    int number = 0;
    if (part == 0 || !isWholeDataLine(line, &number)) return false;
    // The text is copied because `line` points into the file's text, which readHeldBatches() frees
    // on return.
    batches.back().lines.push_back({part, number, std::string(line)});
    return true;
  });
  return batches;
}

IoStatus appendHeldBatch(FileSystem& fileSystem, std::string_view path,
                         const HeldBatch& batch) {
  return appendDurably(fileSystem, path, formatHeldBatch(batch));
}

IoStatus readHeldBatches(FileSystem& fileSystem, std::string_view path,
                         std::vector<HeldBatch>* batches) {
  batches->clear();
  std::string text;
  const IoStatus status = readWhole(fileSystem, path, &text);
  if (status.code == IoCode::kNotFound) return IoStatus::success();
  if (!status.ok()) return status;
  *batches = parseHeldBatches(text);
  return IoStatus::success();
}

// ---- The join journal ----------------------------------------------------

std::string formatJoinedFile(const JoinedFile& joined) {
  std::string line(kJournalTag);
  line += ' ' + std::to_string(joined.when);
  // The name is put in upper case before it is escaped; the other way round, the escapes would be
  // part of the text being changed.
  line += ' ' + escapeField(upperCase(joined.fileName));
  line += ' ' + std::to_string(joined.fileSize);
  line += ' ' + hexTime(joined.time);
  return sealed(std::move(line));
}

bool parseJoinedFile(std::string_view line, JoinedFile* joined) {
  std::vector<std::string_view> fields;
  if (!sealedFields(line, kJournalTag, kJournalFields, &fields)) return false;
  JoinedFile parsed;
  if (!parseNumber(fields[1], &parsed.when) ||
      !unescapeField(fields[2], &parsed.fileName) ||
      !parseNumber(fields[3], &parsed.fileSize) ||
      !parseNumber(fields[4], &parsed.time, 16)) {
    return false;
  }
  *joined = std::move(parsed);
  return true;
}

std::vector<JoinedFile> parseJoinJournal(std::string_view text) {
  std::vector<JoinedFile> journal;
  forEachWholeLine(text, nullptr, [&](std::string_view line) {
    JoinedFile joined;
    if (!parseJoinedFile(line, &joined)) return false;
    journal.push_back(std::move(joined));
    return true;
  });
  return journal;
}

IoStatus readJoinJournal(FileSystem& fileSystem,
                         std::string_view storageDirectory,
                         std::vector<JoinedFile>* joined) {
  joined->clear();
  std::string text;
  const IoStatus status =
      readWhole(fileSystem, joinJournalPath(storageDirectory), &text);
  if (status.code == IoCode::kNotFound) return IoStatus::success();
  if (!status.ok()) return status;
  *joined = parseJoinJournal(text);
  return IoStatus::success();
}

// Usually just appends; the whole journal is written anew only when it has grown a quarter past
// its limit or its first entry is too old. The cost of rewriting is thus spread over many joins.
IoStatus addToJoinJournal(FileSystem& fileSystem,
                          std::string_view storageDirectory,
                          std::string_view workPath, const JoinedFile& joined,
                          JournalLimits limits) {
  const std::string path = joinJournalPath(storageDirectory);
  std::string text;
  const IoStatus read = readWhole(fileSystem, path, &text);
  // A missing journal is no error: the text stays empty and, with the default limits, the append
  // below creates the file.
  if (!read.ok() && read.code != IoCode::kNotFound) return read;
  const int64_t oldest = joined.when - limits.keepSeconds;
  // Counts line ends, so damaged lines count towards the limit too; they disappear at the next
  // rewrite, which keeps only entries that parse.
  const auto lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  JoinedFile first;
  // Entries are appended as files are joined, so looking at the first is enough to find an old
  // one. If it does not parse, age does not force a rewrite.
  const bool firstTooOld =
      parseJoinedFile(text.substr(0, text.find('\n')), &first) &&
      first.when < oldest;
  // With keepEntries 1000 the journal is appended to while it has fewer than 1250 lines. The join
  // that finds 1250 cuts it to 1000, which leaves room for 250 plain appends unless age forces a
  // rewrite sooner.
  if (lines < limits.keepEntries + limits.keepEntries / 4 && !firstTooOld) {
    return appendDurably(fileSystem, path, formatJoinedFile(joined));
  }
  std::vector<JoinedFile> journal = parseJoinJournal(text);
  journal.push_back(joined);
  // Old entries go first, so that the limit on the number counts only those still young enough. An
  // entry exactly keepSeconds old stays.
  std::erase_if(journal,
                [&](const JoinedFile& entry) { return entry.when < oldest; });
  if (journal.size() > limits.keepEntries) {
    // Erases from the front, where the earliest entries are. With 1251 entries and a limit of 1000
    // the first 251 go, and the one just added, being last, stays.
    journal.erase(journal.begin(),
                  journal.end() - static_cast<ptrdiff_t>(limits.keepEntries));
  }
  std::string kept;
  for (const JoinedFile& entry : journal) kept += formatJoinedFile(entry);
  std::unique_ptr<FileHandle> work;
  IoStatus status = fileSystem.open(workPath, OpenMode::kWrite, &work);
  if (!status.ok()) return status;
  status = work->write(kept.data(), kept.size());
  // The new text must be on disk before it takes the journal's name, or a crash could leave an
  // incomplete journal in place of the old one.
  if (status.ok()) status = work->sync();
  // Closes the file before the replacement, as some platforms refuse to rename an open file.
  work.reset();
  if (status.ok()) status = fileSystem.replace(workPath, path);
  // The sync of the directory makes the replacement itself durable. If only this fails, the error
  // is returned although the new journal is already in place.
  if (status.ok()) return fileSystem.syncDirectory(path);
  (void)fileSystem.remove(workPath);
  // Returns the error that stopped the rewrite; the result of removing the work file is ignored so
  // that it cannot hide it.
  return status;
}

std::optional<JoinedFile> findJoined(const std::vector<JoinedFile>& journal,
                                     std::string_view fileName,
                                     int32_t fileSize, FileTime time) {
  const std::string name = upperCase(fileName);
  // The journal is in the order of the joins, so searching from the back finds the latest match
  // first.
  for (auto entry = journal.rbegin(); entry != journal.rend(); ++entry) {
    // Unlike in heldBatchFits(), a size of 0 is no wildcard, and a time of 0 is one only in the
    // question: an entry stored with time 0 does not match a time that is given.
    if (upperCase(entry->fileName) == name && entry->fileSize == fileSize &&
        (time == 0 || entry->time == time)) {
      return *entry;
    }
  }
  return std::nullopt;
}

}  // namespace kolvex
