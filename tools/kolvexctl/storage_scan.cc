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
constexpr std::string_view kReportSent = "Error report sent [";
constexpr std::string_view kStoredTextPrefix = " go_";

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
  if (extension.size() != 4 || extension[1] != letter) return false;
  const int high = hexDigitValue(extension[2]);
  const int low = hexDigitValue(extension[3]);
  if (high < 0 || low < 0) return false;
  *number = high * 16 + low;
  return true;
}

// Counts the lines of a part that did not come, and takes its footer.
struct LineCounter {
  int missing = 0;
  FileTime time = 0;
  void badLine() {}
  void missingLines(int first, int last) { missing += last - first + 1; }
  void goodLine(const LineBuffer&, int) {}
  void footer(LineBuffer& line) { (void)takeFooterLine(line, &time); }
};

// The time stamp of the last footer line in the file's last bytes.
FileTime footerTimeAtEnd(File& file) {
  const int64_t size = file.size();
  if (size < 0 || !file.seek(std::max<int64_t>(0, size - kFooterTail))) {
    return 0;
  }
  LineBuffer line;
  LineBuffer footer{};
  bool found = false;
  while (readLine(line, kReadLineMax, file) != nullptr) {
    if (std::strncmp(line.data(), kFooterPrefix.data(), kFooterPrefix.size()) ==
        0) {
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
  if (!file.seek(0)) return false;
  std::string line;
  while (readPlainLine(file, &line)) {
    if (line.starts_with(kStoredTextPrefix)) return true;
  }
  return false;
}

StoredPartInfo readPart(FileSystem& fileSystem, const std::string& hostPath,
                        bool countLines) {
  StoredPartInfo info;
  std::unique_ptr<File> file;
  if (!openFile(fileSystem, hostPath, OpenMode::kRead, Translation::kText,
                kDefaultBufferSize, &file)
           .ok()) {
    return info;
  }
  info.readable = true;
  PartReader reader(*file, PartBounds::kStoredPart);
  HeaderLine header;
  info.hasHeader = reader.findHeader(&header) && header.fieldCount >= 3;
  info.holdsText = info.hasHeader || holdsStoredText(*file);
  if (info.hasHeader) {
    info.partNumber = header.fields.partNumber;
    info.totalParts = header.fields.totalParts;
    info.fileName = header.fields.fileName;
    info.fileSize = header.fields.fileSize;
  }
  if (info.hasHeader && countLines) {
    LineCounter counter;
    (void)walkDataLines(reader, lastLineOf(header.fields), counter);
    info.missingLines = counter.missing;
    info.time = counter.time;
  } else {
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
  std::string line;
  for (int n = 0; n < kMaxMarkerLines && readPlainLine(*file, &line); ++n) {
    if (!line.starts_with(kReportSent)) continue;
    ++upload->reportsSent;
    const size_t end = line.find(']');
    upload->lastReport =
        line.substr(kReportSent.size(), end == std::string::npos
                                            ? std::string::npos
                                            : end - kReportSent.size());
  }
  (void)file->close();
}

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
  std::vector<StoredFile> entries;
  std::vector<std::string> names;
  const IoStatus listed = listHostDirectory(directory, &names);
  if (!listed.ok()) {
    *error = listed.detail;
    return entries;
  }
  for (const std::string_view name : names) {
    if (name.size() <= prefix.size() ||
        !equalsIgnoringCase(name.substr(0, prefix.size()), prefix)) {
      continue;
    }
    StoredFile file = classifyName(name.substr(prefix.size()));
    file.entry = std::string(name);
    struct stat info;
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
  for (const auto& [number, part] : upload.parts) {
    if (part.hasHeader) return &part;
  }
  return nullptr;
}

bool sameVersion(const StoredPartInfo& part, const StoredPartInfo& reference) {
  if (part.time != 0 && reference.time != 0 && part.time != reference.time) {
    return false;
  }
  return !part.hasHeader ||
         (equalsIgnoringCase(part.fileName, reference.fileName) &&
          part.fileSize == reference.fileSize &&
          part.totalParts == reference.totalParts);
}

// Reads the parts and fills in what the headers and footers tell.
void readUpload(FileSystem& fileSystem, const std::string& directory,
                StoredUpload& upload) {
  const auto pathOf = [&](const StoredFile& file) {
    return directory + "/" + file.entry;
  };
  for (const StoredFile& file : upload.files) {
    // A directory or FIFO of a stored file's name is no stored file, and
    // does not make the upload young.
    if (!file.regular) continue;
    upload.newest = std::max(upload.newest, file.modified);
    const bool part =
        file.kind == StoredKind::kPart || file.kind == StoredKind::kOnePart;
    if (file.kind == StoredKind::kMarker)
      readMarker(fileSystem, pathOf(file), &upload);
    if (file.kind == StoredKind::kCorrection ||
        file.kind == StoredKind::kNumberedCorrection) {
      upload.corrections.push_back(file.name);
    }
    if (!part) continue;
    if (file.size > kMaxPartFileSize) {
      upload.notes.push_back(file.name + " is " + std::to_string(file.size) +
                             " bytes, more than any part: not read");
      continue;
    }
    const int number = file.kind == StoredKind::kOnePart ? 1 : file.number;
    if (file.kind == StoredKind::kOnePart) upload.onePart = true;
    upload.parts[number] = readPart(fileSystem, pathOf(file), false);
  }
  const StoredPartInfo* reference = referencePart(upload);
  if (reference == nullptr) {
    if (!upload.parts.empty()) {
      upload.notes.push_back("no part holds a 7PLUS header line");
    }
    return;
  }
  upload.fileName = reference->fileName;
  upload.fileSize = reference->fileSize;
  upload.totalParts = upload.onePart ? 1 : reference->totalParts;
  const int numberedParts =
      upload.onePart ? 0 : std::min(upload.totalParts, kMaxPartCount);
  for (int n = 1; n <= numberedParts; ++n) {
    if (upload.parts.count(n) == 0) upload.missingParts.push_back(n);
  }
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

// A set whose parts are all there waits for lines: count them per part.
void countMissingLines(FileSystem& fileSystem, const std::string& directory,
                       StoredUpload& upload) {
  if (upload.totalParts <= 0 || !upload.missingParts.empty()) return;
  for (const StoredFile& file : upload.files) {
    const bool part =
        file.kind == StoredKind::kPart || file.kind == StoredKind::kOnePart;
    if (!part || !file.regular || file.size > kMaxPartFileSize) continue;
    const int number = file.kind == StoredKind::kOnePart ? 1 : file.number;
    StoredPartInfo& info = upload.parts[number];
    if (!info.hasHeader) continue;
    info.missingLines =
        readPart(fileSystem, directory + "/" + file.entry, true).missingLines;
  }
}

// A marker is named after the file in the headers, which may differ from
// the names the parts were stored under: it joins the upload whose headers
// name its file.
void attachMarkers(std::map<std::string, StoredUpload>& uploads) {
  for (auto it = uploads.begin(); it != uploads.end();) {
    StoredUpload& lone = it->second;
    const bool onlyMarkers = std::all_of(
        lone.files.begin(), lone.files.end(),
        [](const StoredFile& f) { return f.kind == StoredKind::kMarker; });
    StoredUpload* owner = nullptr;
    for (auto& [stem, upload] : uploads) {
      if (&upload != &lone && !upload.fileName.empty() &&
          equalsIgnoringCase(cutAtFirstDot(upload.fileName), lone.stem)) {
        owner = &upload;
      }
    }
    if (!onlyMarkers || owner == nullptr) {
      ++it;
      continue;
    }
    owner->files.insert(owner->files.end(), lone.files.begin(),
                        lone.files.end());
    owner->reportsSent += lone.reportsSent;
    if (!lone.lastReport.empty()) owner->lastReport = lone.lastReport;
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
    if (isCorrectionKind(file.kind)) return true;
    const int number = file.kind == StoredKind::kOnePart ? 1 : file.number;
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
  if (!file.regular) return kind + ", not a stored file";
  if (file.kind == StoredKind::kMarker) {
    std::string why = "error reports of an upload no longer stored";
    if (group.reportsSent > 0) {
      why += " (" + std::to_string(group.reportsSent) + " sent, the last [" +
             group.lastReport + "])";
    }
    return why;
  }
  if (isPartKind(file.kind) && file.size > kMaxPartFileSize) {
    return "more than any part: not read";
  }
  return "holds no 7PLUS text: no part kolvex stored";
}

}  // namespace

StoredFile classifyName(std::string_view name) {
  StoredFile file;
  file.name = std::string(name);
  const size_t dot = name.find('.');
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
  } else if (numbered(extension, 'P', &file.number) && file.number > 0) {
    file.kind = StoredKind::kPart;
  } else if (numbered(extension, 'C', &file.number) && file.number > 0) {
    file.kind = StoredKind::kNumberedCorrection;
  }
  if (file.kind == StoredKind::kOther) file.stem.clear();
  return file;
}

StorageListing scanStorage(FileSystem& fileSystem, std::string_view storage) {
  StorageListing listing;
  const std::string_view directory = directoryPart(storage);
  listing.prefix = std::string(fileNamePart(storage));
  listing.directory = fileSystem.hostPath(directory.empty() ? "." : directory);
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
    if (file.kind == StoredKind::kOther) {
      file.why = file.regular ? "not a file kolvex stores"
                              : kinds[i] + ", not a file kolvex stores";
      listing.others.push_back(file);
      continue;
    }
    StoredUpload& upload = uploads[file.stem];
    upload.stem = file.stem;
    if (!kinds[i].empty()) {
      kindOf[file.entry] = kinds[i];
      upload.notes.push_back(file.name + " is " + kinds[i] +
                             ", not a stored file");
    }
    upload.files.push_back(file);
  }
  for (auto& [stem, upload] : uploads) {
    std::sort(upload.files.begin(), upload.files.end(),
              [](const StoredFile& a, const StoredFile& b) {
                return a.name < b.name;
              });
    readUpload(fileSystem, listing.directory, upload);
  }
  attachMarkers(uploads);
  for (auto& [stem, upload] : uploads) {
    if (!holdsAnUpload(upload)) {
      for (StoredFile& file : upload.files) {
        file.why = whyNoUpload(file, kindOf[file.entry], upload);
        listing.others.push_back(std::move(file));
      }
      continue;
    }
    countMissingLines(fileSystem, listing.directory, upload);
    listing.uploads.push_back(std::move(upload));
  }
  std::sort(listing.others.begin(), listing.others.end(),
            [](const StoredFile& a, const StoredFile& b) {
              return a.entry < b.entry;
            });
  return listing;
}

std::string partLabel(int number) {
  char text[8];
  std::snprintf(text, sizeof text, "P%02X", static_cast<unsigned>(number));
  return text;
}

int64_t ageOf(const StoredUpload& upload, std::time_t now) {
  return now > upload.newest ? static_cast<int64_t>(now - upload.newest) : 0;
}

}  // namespace kolvex::ctl
