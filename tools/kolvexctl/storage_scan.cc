/*
 * Reads a storage directory into a StorageListing: the uploads with their parts, gaps and reports,
 * and the entries that belong to none, with the reason. scanStorage drives it: listEntries finds
 * and classifies the names, files of one stem are gathered, readUpload opens them, attachMarkers
 * moves markers to the upload they speak of, and holdsAnUpload decides what counts as an upload.
 * The steps share one map from stem to StoredUpload and must run in this order, as the later ones
 * use what readUpload filled in. Files are opened for reading only.
 */
#include "tools/kolvexctl/storage_scan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "codec/line_format.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/host_directory.h"
#include "platform/line_input.h"
#include "sevenplus/correction_reader.h"
#include "sevenplus/field_scan.h"
#include "sevenplus/part_header.h"
#include "sevenplus/part_plan.h"
#include "sevenplus/part_reader.h"

namespace kolvex::ctl {

namespace {

// A stored part is a message of at most 512 lines and a few more; a file
// far larger is no part, and is not read at all, so that any file size
// is looked at in no time.
constexpr int64_t kMaxPartFileSize = 1 << 20;
// The footer is the last line of a part: its time stamp is read from the
// file's end.
constexpr int64_t kFooterTail = 2048;
// A marker file gains one line per report; more are not counted.
constexpr int kMaxMarkerLines = 10000;
// Compared from the first character of a line, with the leading blank as part of it.
constexpr std::string_view kStoredTextPrefix = " go_";

// Accepts visible ASCII except the slash, the backslash and the colon, so a blank, a control
// character or a byte above 0x7e rules a name out. An empty name is refused too.
bool isStorableName(std::string_view name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte > 0x7e || c == '/' || c == '\\' || c == ':') {
      return false;
    }
  }
  return !name.empty();
}

// ".Pnn" or ".Cnn" with two hex digits after the letter.
bool numbered(std::string_view extension, char letter, int* number) {
  // The size of 4 counts the dot, and the extension must be in upper case already, as classifyName
  // passes it. ".P1F" gives 1 * 16 + 15 = 31; ".P00" matches with 0, which the caller turns down.
  // A failed match leaves *number alone, so another letter can be tried next.
  if (extension.size() != 4 || extension[1] != letter) return false;
  const int high = hexDigitValue(extension[2]);
  const int low = hexDigitValue(extension[3]);
  if (high < 0 || low < 0) return false;
  *number = high * 16 + low;
  return true;
}

// Notes the lines of a part that did not come, and takes its footer.
struct LineCounter {
  // Points to the part's own vector, which must outlive the walk. walkDataLines calls the members
  // below; good and bad lines need no action, as gaps arrive through missingLines.
  std::vector<LineRange>* missing;
  // Stays 0, meaning unknown, when no footer line comes.
  FileTime time = 0;
  void badLine() {}
  void missingLines(int first, int last) {
    missing->push_back(LineRange{first, last});
  }
  void goodLine(const LineBuffer&, int) {}
  void footer(LineBuffer& line) { (void)takeFooterLine(line, &time); }
};

// The time stamp of the last footer line in the file's last bytes.
FileTime footerTimeAtEnd(File& file) {
  const int64_t size = file.size();
  // Starts kFooterTail bytes before the end, or at 0 in a shorter file: size 5000 seeks to 2952,
  // size 900 to 0. The first line read may thus be the rest of a longer one. A negative size or a
  // failed seek gives 0, as for a file without a footer.
  if (size < 0 || !file.seek(std::max<int64_t>(0, size - kFooterTail))) {
    return 0;
  }
  LineBuffer line;
  LineBuffer footer{};
  bool found = false;
  while (readLine(line, kReadLineMax, file) != nullptr) {
    if (std::strncmp(line.data(), kFooterPrefix.data(), kFooterPrefix.size()) ==
        0) {
      // Copied, because the next read overwrites `line`. A later footer replaces an earlier one,
      // so the last one counts.
      footer = line;
      found = true;
    }
  }
  FileTime time = 0;
  if (found) (void)takeFooterLine(footer, &time);
  return time;
}

// Whether a line (as a run reads it, 79 characters at a time) begins
// " go_": a run stores no message without one.
bool holdsStoredText(File& file) {
  // Rewinds first, because the search for a header has already read on in the same file.
  if (!file.seek(0)) return false;
  std::string line;
  while (readPlainLine(file, &line)) {
    if (line.starts_with(kStoredTextPrefix)) return true;
  }
  return false;
}

// Reads a stored part's header, its data lines (noting those that did not
// come) and its footer.
StoredPartInfo readPart(FileSystem& fileSystem, const std::string& hostPath) {
  StoredPartInfo info;
  std::unique_ptr<File> file;
  // A file that cannot be opened comes back with readable unset. readUpload still enters it in
  // parts, so its number does not count as missing.
  if (!openFile(fileSystem, hostPath, OpenMode::kRead, Translation::kText,
                kDefaultBufferSize, &file)
           .ok()) {
    return info;
  }
  info.readable = true;
  PartReader reader(*file, PartBounds::kStoredPart);
  HeaderLine header;
  // A header line that yields fewer than 3 fields is treated as no header at all.
  info.hasHeader = reader.findHeader(&header) && header.fieldCount >= 3;
  // holdsStoredText rewinds the file, so it may run only when no header was found: after a header,
  // the reader has to go on from there to the data lines. The order around || sees to that.
  info.holdsText = info.hasHeader || holdsStoredText(*file);
  if (info.hasHeader) {
    info.partNumber = header.fields.partNumber;
    info.totalParts = header.fields.totalParts;
    info.fileName = header.fields.fileName;
    info.fileSize = header.fields.fileSize;
    info.linesPerPart = header.fields.linesPerPart;
    info.bitEightStripped = header.bitEightStripped();
  }
  if (info.hasHeader) {
    // Has to come before walkDataLines, since both take their lines from the same reader and file
    // in turn.
    if (header.announcesLongName()) {
      const LongNameLine longName = reader.readLongName(header);
      if (longName.valid) info.longName = longName.name;
    }
    LineCounter counter{&info.missing};
    (void)walkDataLines(reader, lastLineOf(header.fields), counter);
    info.missingLines = lineCount(info.missing);
    info.time = counter.time;
  } else {
    // Without a header there is no last line number to walk to, so only the time stamp is looked
    // for, from the end of the file.
    info.time = footerTimeAtEnd(*file);
  }
  (void)file->close();
  return info;
}

// The reports a marker file records, and the date of the last.
void readMarker(FileSystem& fileSystem, const std::string& hostPath,
                StoredUpload* upload) {
  std::unique_ptr<File> file;
  if (!openFile(fileSystem, hostPath, OpenMode::kRead, Translation::kText,
                kDefaultBufferSize, &file)
           .ok()) {
    return;
  }
  // Takes what stands between the kind and the closing bracket. A line without a bracket, one cut
  // short for instance, gives all the rest.
  const auto dateAfter = [](const std::string& line, std::string_view kind) {
    const size_t end = line.find(']');
    return line.substr(kind.size(), end == std::string::npos
                                        ? std::string::npos
                                        : end - kind.size());
  };
  std::string line;
  // Each line overwrites the date of the one before of its kind, so the last in the file wins. The
  // limit applies to lines read, of whatever kind.
  for (int n = 0; n < kMaxMarkerLines && readPlainLine(*file, &line); ++n) {
    if (line.starts_with(kReportSentLine)) {
      ++upload->reportsSent;
      upload->lastReport = dateAfter(line, kReportSentLine);
    } else if (line.starts_with(kReminderSentLine)) {
      ++upload->remindersSent;
      upload->lastReminder = dateAfter(line, kReminderSentLine);
    } else if (line.starts_with(kSysopToldLine)) {
      upload->sysopTold = true;
    }
  }
  (void)file->close();
}

void noteMessageTime(StoredUpload& upload, std::time_t time) {
  // 0 stands for not set yet. Without that test the minimum would stay 0, as no later time is
  // smaller.
  if (upload.firstMessage == 0 || time < upload.firstMessage) {
    upload.firstMessage = time;
  }
  upload.newestMessage = std::max(upload.newestMessage, time);
}

// Asked only about entries that are not regular files, so what the four tests leave over is a
// character or block device.
const char* kindOfEntry(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

// The entries of `directory` whose names begin with `prefix` (in any
// case), each with its name after the prefix.
std::vector<StoredFile> listEntries(const std::string& directory,
                                    std::string_view prefix,
                                    std::vector<std::string>* kinds,
                                    std::string* error) {
  // Grows in step with *kinds: kinds[i] belongs to entries[i] and is empty for a regular file.
  // scanStorage relies on the shared index, so push to both or to neither.
  std::vector<StoredFile> entries;
  std::vector<std::string> names;
  const IoStatus listed = listHostDirectory(directory, &names);
  if (!listed.ok()) {
    *error = listed.detail;
    return entries;
  }
  for (const std::string_view name : names) {
    // A name equal to the prefix is skipped, as nothing would be left to classify. With the prefix
    // "IN_", "in_test.p01" is kept and classified as "test.p01", while entry keeps the whole name,
    // which is needed to open or remove the file.
    if (name.size() <= prefix.size() ||
        !equalsIgnoringCase(name.substr(0, prefix.size()), prefix)) {
      continue;
    }
    StoredFile file = classifyName(name.substr(prefix.size()));
    file.entry = std::string(name);
    struct stat info;
    // lstat reports a link as a link and not as the file it points to. An entry that is gone since
    // the directory was listed is passed over.
    if (lstat((directory + "/" + std::string(name)).c_str(), &info) != 0) {
      continue;
    }
    file.regular = S_ISREG(info.st_mode);
    file.size = info.st_size;
    file.modified = info.st_mtime;
    entries.push_back(file);
    kinds->push_back(file.regular ? "" : kindOfEntry(info.st_mode));
  }
  return entries;
}

// The header that speaks for the upload: part 1's, else the first one's.
const StoredPartInfo* referencePart(const StoredUpload& upload) {
  const auto first = upload.parts.find(1);
  if (first != upload.parts.end() && first->second.hasHeader) {
    return &first->second;
  }
  // The map is ordered by number, so the lowest part with a header is taken: with P01 missing, P03
  // speaks before P05. The pointer leads into upload.parts and holds while that entry stays there.
  for (const auto& [number, part] : upload.parts) {
    if (part.hasHeader) return &part;
  }
  return nullptr;
}

bool sameVersion(const StoredPartInfo& part, const StoredPartInfo& reference) {
  // A time of 0 is unknown and contradicts nothing; only two known stamps that differ decide here.
  // A part without a header has nothing more to compare and then passes as the same version.
  if (part.time != 0 && reference.time != 0 && part.time != reference.time) {
    return false;
  }
  return !part.hasHeader ||
         (equalsIgnoringCase(part.fileName, reference.fileName) &&
          part.fileSize == reference.fileSize &&
          part.totalParts == reference.totalParts);
}

// Reads the parts and fills in what the headers and footers tell.
// Who sent the upload: the newest whole record of its NAME.UPL.
void readUploader(FileSystem& fileSystem, const std::string& hostPath,
                  StoredUpload& upload) {
  std::vector<UploaderRecord> records;
  int torn = 0;
  if (!readUploaderRecords(fileSystem, hostPath, &records, &torn).ok()) {
    upload.notes.push_back("its uploader record cannot be read");
    return;
  }
  upload.tornRecords += torn;
  // Looks at all the records for the earliest and latest time instead of relying on their order.
  // The uploader itself is taken from the last record in the file.
  for (const UploaderRecord& record : records) {
    const auto time = static_cast<std::time_t>(record.time);
    if (upload.firstRecorded == 0 || time < upload.firstRecorded) {
      upload.firstRecorded = time;
    }
    upload.newestRecorded = std::max(upload.newestRecorded, time);
  }
  if (!records.empty()) upload.uploader = records.back();
}

// The lines held from corrections for this version of the file (its name,
// size and the parts' time stamp), by part.
void takeHeldLines(const std::vector<HeldBatch>& batches,
                   StoredUpload& upload) {
  // Gathered by part first, because several batches can hold lines of the same part, repeated or
  // in any order.
  std::map<int, std::vector<int>> lines;
  for (const HeldBatch& batch : batches) {
    // Name and size must agree. The time stamps rule a batch out only when both are known and
    // differ.
    if (!equalsIgnoringCase(batch.fileName, upload.fileName) ||
        batch.fileSize != upload.fileSize ||
        (batch.time != 0 && upload.footerTime != 0 &&
         batch.time != upload.footerTime)) {
      continue;
    }
    for (const HeldLine& held : batch.lines) {
      lines[held.part].push_back(held.line);
    }
  }
  for (auto& [part, numbers] : lines) {
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    std::vector<LineRange>& ranges = upload.heldLines[part];
    for (const int line : numbers) {
      if (!ranges.empty() && ranges.back().last + 1 == line) {
        ranges.back().last = line;
      } else {
        ranges.push_back(LineRange{line, line});
      }
    }
  }
}

// The file that the first correction of a header-less upload names in its
// correction line: a correction that came again after its join is known by
// it. Only one with a time stamp, which tells the version.
void readCorrectedFile(FileSystem& fileSystem, const std::string& directory,
                       StoredUpload& upload) {
  for (const StoredFile& file : upload.files) {
    if (!file.regular || (file.kind != StoredKind::kCorrection &&
                          file.kind != StoredKind::kNumberedCorrection)) {
      continue;
    }
    std::unique_ptr<File> in;
    CorrectionFile correction;
    if (openFile(fileSystem, directory + "/" + file.entry, OpenMode::kRead,
                 Translation::kText, kDefaultBufferSize, &in)
            .ok() &&
        readCorrectionStart(*in, &correction) && correction.sourceTime != 0) {
      upload.correctedFile = JoinedFile{0, correction.name,
                                        correction.fileSize,
                                        correction.sourceTime};
    }
    // Leaves after the first correction in name order, whether it could be read or not; later ones
    // are not tried.
    return;
  }
}

// Goes over the files once, reading each by its kind, then works out from the reference header
// what the upload should hold. The files must be sorted by name before, as that settles which is
// read first. Counts and lists are added to and not reset, so an upload may pass through here only
// once.
void readUpload(FileSystem& fileSystem, const std::string& directory,
                StoredUpload& upload) {
  const auto pathOf = [&](const StoredFile& file) {
    return directory + "/" + file.entry;
  };
  // The batches wait here until the reference header has given the name, size and time that
  // takeHeldLines compares them with.
  std::vector<HeldBatch> held;
  for (const StoredFile& file : upload.files) {
    // A directory or FIFO of a stored file's name is no stored file, and
    // does not make the upload young.
    if (!file.regular) continue;
    upload.newest = std::max(upload.newest, file.modified);
    const bool part =
        file.kind == StoredKind::kPart || file.kind == StoredKind::kOnePart;
    if (file.kind == StoredKind::kMarker) {
      readMarker(fileSystem, pathOf(file), &upload);
      upload.markerChanged = std::max(upload.markerChanged, file.modified);
    }
    if (file.kind == StoredKind::kUploaderRecord) {
      readUploader(fileSystem, pathOf(file), upload);
    }
    if (file.kind == StoredKind::kHeldLines &&
        !readHeldBatches(fileSystem, pathOf(file), &held).ok()) {
      upload.notes.push_back("its held lines cannot be read");
    }
    if (file.kind == StoredKind::kCorrection ||
        file.kind == StoredKind::kNumberedCorrection) {
      upload.corrections.push_back(file.name);
    }
    // Parts and corrections are the messages. A marker or record makes the upload younger through
    // newest, but gives no message time.
    if (part || file.kind == StoredKind::kCorrection ||
        file.kind == StoredKind::kNumberedCorrection) {
      noteMessageTime(upload, file.modified);
    }
    if (!part) continue;
    // A file this large gets no entry in parts. Its number then counts as missing if another part
    // has a header, and holdsAnUpload does not take it for a stored part.
    if (file.size > kMaxPartFileSize) {
      upload.notes.push_back(file.name + " is " + std::to_string(file.size) +
                             " bytes, more than any part: not read");
      continue;
    }
    // A .7PL file has no number in its name. Kept as part 1, it is found by the code that looks
    // there for the header and the long name.
    const int number = file.kind == StoredKind::kOnePart ? 1 : file.number;
    if (file.kind == StoredKind::kOnePart) upload.onePart = true;
    upload.parts[number] = readPart(fileSystem, pathOf(file));
  }
  const StoredPartInfo* reference = referencePart(upload);
  // Without a header nothing tells the name, size or total, so the rest is not worked out. A
  // correction in the upload may still name its file.
  if (reference == nullptr) {
    if (!upload.parts.empty()) {
      upload.notes.push_back("no part holds a 7PLUS header line");
    }
    readCorrectedFile(fileSystem, directory, upload);
    return;
  }
  upload.fileName = reference->fileName;
  upload.fileSize = reference->fileSize;
  // A .7PL file is the whole upload, whatever total its header gives.
  upload.totalParts = upload.onePart ? 1 : reference->totalParts;
  upload.linesPerPart = reference->linesPerPart;
  upload.footerTime = reference->time;
  const auto first = upload.parts.find(1);
  if (first != upload.parts.end()) upload.longName = first->second.longName;
  takeHeldLines(held, upload);
  // The total comes out of a stored file, so it is capped at kMaxPartCount before it steers the
  // loop. A one-part upload gets 0 and so misses no part.
  const int numberedParts =
      upload.onePart ? 0 : std::min(upload.totalParts, kMaxPartCount);
  for (int n = 1; n <= numberedParts; ++n) {
    // Numbers are added in ascending order: with P01 and P03 stored of 3 parts, missingParts is
    // {2}.
    if (upload.parts.count(n) == 0) upload.missingParts.push_back(n);
  }
  // Each part gets at most one remark, tried in this order: no header, another version, wrong
  // number. Going by the ordered map keeps otherVersion ascending, which partRanges in the report
  // needs.
  for (const auto& [number, part] : upload.parts) {
    if (!part.hasHeader) {
      upload.notes.push_back(partLabel(number) + " holds no 7PLUS header line");
    } else if (!sameVersion(part, *reference)) {
      upload.otherVersion.push_back(number);
    } else if (!upload.onePart && part.partNumber != number) {
      upload.notes.push_back(partLabel(number) + " holds part " +
                             std::to_string(part.partNumber));
    }
  }
}

// The lines of parts of another version are none of the upload's.
void forgetOtherVersionLines(StoredUpload& upload) {
  for (const int number : upload.otherVersion) {
    // The numbers were taken from the keys of parts, so this lookup adds no entry.
    StoredPartInfo& part = upload.parts[number];
    part.missing.clear();
    // -1 sets the count apart from 0, no lines missing, and also fails the report's test for more
    // than 0.
    part.missingLines = -1;
  }
}

// A marker is named after the file in the headers, which may differ from
// the names the parts were stored under: it joins the upload whose headers
// name its file.
void attachMarkers(std::map<std::string, StoredUpload>& uploads) {
  // The loop header has no step of its own: erase returns the next entry, and ++it runs only where
  // the entry stays. Stepping in the header as well would skip an upload after each erase.
  for (auto it = uploads.begin(); it != uploads.end();) {
    StoredUpload& lone = it->second;
    const bool onlyMarkers = std::all_of(
        lone.files.begin(), lone.files.end(),
        [](const StoredFile& f) { return f.kind == StoredKind::kMarker; });
    StoredUpload* owner = nullptr;
    for (auto& [stem, upload] : uploads) {
      // Only a header sets fileName, so an owner has at least one part that was read. The name is
      // cut before comparing: "test.zip" gives "test", which matches the stem "TEST".
      if (&upload != &lone && !upload.fileName.empty() &&
          equalsIgnoringCase(cutAtFirstDot(upload.fileName), lone.stem)) {
        owner = &upload;
      }
    }
    if (!onlyMarkers || owner == nullptr) {
      ++it;
      continue;
    }
    // The files move along, so that removing the owner takes its markers too. The counts add up,
    // because readUpload has read the markers on both sides by now.
    owner->files.insert(owner->files.end(), lone.files.begin(),
                        lone.files.end());
    owner->reportsSent += lone.reportsSent;
    if (!lone.lastReport.empty()) owner->lastReport = lone.lastReport;
    owner->remindersSent += lone.remindersSent;
    if (!lone.lastReminder.empty()) owner->lastReminder = lone.lastReminder;
    owner->sysopTold = owner->sysopTold || lone.sysopTold;
    owner->markerChanged = std::max(owner->markerChanged, lone.markerChanged);
    owner->newest = std::max(owner->newest, lone.newest);
    it = uploads.erase(it);
  }
}

bool isPartKind(StoredKind kind) {
  return kind == StoredKind::kPart || kind == StoredKind::kOnePart;
}

bool isCorrectionKind(StoredKind kind) {
  return kind == StoredKind::kCorrection ||
         kind == StoredKind::kNumberedCorrection;
}

// A regular part with 7PLUS text, or a correction: something a run of
// kolvex stored.
bool holdsAnUpload(const StoredUpload& upload) {
  for (const StoredFile& file : upload.files) {
    if (!file.regular) continue;
    // One regular correction is enough, without a look at its text; a part has to hold text as
    // well.
    if (isCorrectionKind(file.kind)) return true;
    const int number = file.kind == StoredKind::kOnePart ? 1 : file.number;
    // A part that was too large to read has no entry here, so it does not make an upload.
    const auto part = upload.parts.find(number);
    if (isPartKind(file.kind) && part != upload.parts.end() &&
        part->second.holdsText) {
      return true;
    }
  }
  return false;
}

// Why an entry of a stem that holds no upload is none.
std::string whyNoUpload(const StoredFile& file, const std::string& kind,
                        const StoredUpload& group) {
  // The order matters. An entry that is not regular was never opened, so its kind is all there is
  // to tell; and the size test must precede the last line, which speaks of text that was looked
  // for only in files small enough to read.
  if (!file.regular) return kind + ", not a stored file";
  if (file.kind == StoredKind::kMarker) {
    std::string why = "error reports of an upload no longer stored";
    if (group.reportsSent > 0) {
      why += " (" + std::to_string(group.reportsSent) + " sent, the last [" +
             group.lastReport + "])";
    }
    return why;
  }
  if (file.kind == StoredKind::kUploaderRecord ||
      file.kind == StoredKind::kHeldLines) {
    return "the server's record of an upload no longer stored";
  }
  if (isPartKind(file.kind) && file.size > kMaxPartFileSize) {
    return "more than any part: not read";
  }
  return "holds no 7PLUS text: no part kolvex stored";
}

}  // namespace

// Counts lines and not ranges: 5-7 and 9-9 give 3 + 1 = 4. Ranges that overlap would be counted
// twice, so they have to be kept apart, as takeHeldLines does by merging.
int lineCount(const std::vector<LineRange>& ranges) {
  int count = 0;
  for (const LineRange& range : ranges) count += range.count();
  return count;
}

// Cuts at the first dot: "test.p1f" has the stem "TEST" and the extension ".P1F", number 31, while
// "test.p01.bak" has the extension ".P01.BAK", which fits no kind. Upper case brings names that
// differ only in case into one upload.
StoredFile classifyName(std::string_view name) {
  StoredFile file;
  file.name = std::string(name);
  const size_t dot = name.find('.');
  // A name without a dot, or beginning with one, has no stem to group by and goes back with only
  // its name filled in.
  if (!isStorableName(name) || dot == 0 || dot == std::string_view::npos) {
    return file;
  }
  file.stem = upperCase(name.substr(0, dot));
  const std::string extension = upperCase(name.substr(dot));
  if (extension == ".7PL") {
    file.kind = StoredKind::kOnePart;
  } else if (extension == ".COR") {
    file.kind = StoredKind::kCorrection;
  } else if (extension == ".SRV") {
    file.kind = StoredKind::kMarker;
  } else if (extension == kUploaderSuffix) {
    file.kind = StoredKind::kUploaderRecord;
  } else if (extension == kHeldLinesSuffix) {
    file.kind = StoredKind::kHeldLines;
  } else if (upperCase(name) == kJoinJournalName) {
    file.kind = StoredKind::kJournal;
  } else if (numbered(extension, 'P', &file.number) && file.number > 0) {
    file.kind = StoredKind::kPart;
  } else if (numbered(extension, 'C', &file.number) && file.number > 0) {
    file.kind = StoredKind::kNumberedCorrection;
  }
  // The stem is what scanStorage groups by. A file of no known kind, such as "TEST.P00" with its
  // number 0, belongs to no upload and keeps none.
  if (file.kind == StoredKind::kOther) file.stem.clear();
  return file;
}

StorageListing scanStorage(FileSystem& fileSystem, std::string_view storage) {
  StorageListing listing;
  // The last piece of `storage` is a prefix of file names and not a directory. With no directory
  // before it, the current one is read.
  const std::string_view directory = directoryPart(storage);
  listing.prefix = std::string(fileNamePart(storage));
  listing.directory = fileSystem.hostPath(directory.empty() ? "." : directory);
  // Paths are built by adding "/" and a name, so slashes at the end are dropped. The size test
  // keeps the root directory "/" from becoming empty.
  while (listing.directory.size() > 1 && listing.directory.back() == '/') {
    listing.directory.pop_back();
  }
  std::vector<std::string> kinds;
  std::vector<StoredFile> entries =
      listEntries(listing.directory, listing.prefix, &kinds, &listing.error);
  std::map<std::string, StoredUpload> uploads;
  std::map<std::string, std::string> kindOf;  // of entries not regular
  for (size_t i = 0; i < entries.size(); ++i) {
    StoredFile& file = entries[i];
    // The journal belongs to the storage as a whole and is listed neither as an upload nor as
    // another entry. It is read in this first loop, so it is complete before late copies are
    // looked up. A directory or link of its name goes on below as an entry of no known kind.
    if (file.kind == StoredKind::kJournal && file.regular) {
      (void)readJoinJournal(fileSystem, storage, &listing.journal);
      continue;
    }
    if (file.kind == StoredKind::kJournal) file.kind = StoredKind::kOther;
    if (file.kind == StoredKind::kOther) {
      file.why = file.regular ? "not a file kolvex stores"
                              : kinds[i] + ", not a file kolvex stores";
      listing.others.push_back(file);
      continue;
    }
    StoredUpload& upload = uploads[file.stem];
    upload.stem = file.stem;
    // An entry that is not a regular file still joins its stem, with a note, but readUpload does
    // not open it.
    if (!kinds[i].empty()) {
      kindOf[file.entry] = kinds[i];
      upload.notes.push_back(file.name + " is " + kinds[i] +
                             ", not a stored file");
    }
    upload.files.push_back(file);
  }
  for (auto& [stem, upload] : uploads) {
    // The order of a directory listing is not fixed. Sorting gives the same notes, and the same
    // first correction, on each run.
    std::sort(upload.files.begin(), upload.files.end(),
              [](const StoredFile& a, const StoredFile& b) {
                return a.name < b.name;
              });
    readUpload(fileSystem, listing.directory, upload);
  }
  // Needs the file names that readUpload took from the headers of all uploads, and must come
  // before the next loop, which would list a marker standing alone among the entries of no upload.
  attachMarkers(uploads);
  for (auto& [stem, upload] : uploads) {
    // The whole group goes to the other entries, each file with its own reason.
    if (!holdsAnUpload(upload)) {
      for (StoredFile& file : upload.files) {
        file.why = whyNoUpload(file, kindOf[file.entry], upload);
        listing.others.push_back(std::move(file));
      }
      continue;
    }
    forgetOtherVersionLines(upload);
    // The headers name the file, or failing them the first correction does. With neither there is
    // nothing to look up in the journal.
    if (!upload.fileName.empty()) {
      upload.lateCopyOf = findJoined(listing.journal, upload.fileName,
                                     upload.fileSize, upload.footerTime);
    } else if (upload.correctedFile) {
      upload.lateCopyOf = findJoined(
          listing.journal, upload.correctedFile->fileName,
          upload.correctedFile->fileSize, upload.correctedFile->time);
    }
    listing.uploads.push_back(std::move(upload));
  }
  // These entries came in from two loops, so they are put in order here. The uploads need no sort,
  // as the map gave them in the order of their stems.
  std::sort(listing.others.begin(), listing.others.end(),
            [](const StoredFile& a, const StoredFile& b) {
              return a.entry < b.entry;
            });
  return listing;
}

// Numbers are written in hex, as in the names of the stored files: 10 is "P0A" and 31 is "P1F". Up
// to 255 two digits are enough; a larger number takes more, and snprintf cuts what does not fit.
std::string partLabel(int number) {
  char text[8];
  std::snprintf(text, sizeof text, "P%02X", static_cast<unsigned>(number));
  return text;
}

// Never negative: a file time ahead of `now` gives 0. For an upload whose newest is 0 the age runs
// from the epoch, so callers have to test for that first.
int64_t ageOf(const StoredUpload& upload, std::time_t now) {
  return now > upload.newest ? static_cast<int64_t>(now - upload.newest) : 0;
}

}  // namespace kolvex::ctl
