// What waits in a server's storage directory: the stored files of each
// upload, read with the 7PLUS layer, never changed.
#ifndef KOLVEX_TOOLS_KOLVEXCTL_STORAGE_SCAN_H_
#define KOLVEX_TOOLS_KOLVEXCTL_STORAGE_SCAN_H_

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_time.h"
#include "server/upload_record.h"

namespace kolvex {
class FileSystem;
}

namespace kolvex::ctl {

// What a name in the storage directory is, by its extension (any case).
enum class StoredKind {
  kPart,                // NAME.Pnn, nn two hex digits
  kOnePart,             // NAME.7PL
  kCorrection,          // NAME.COR
  kNumberedCorrection,  // NAME.Cnn
  kMarker,              // name.SRV: the error reports sent
  kUploaderRecord,      // NAME.UPL: who sent each message
  kHeldLines,           // NAME.HLD: lines kept from corrections
  kJournal,             // JOINED.JNL: the files joined lately
  kOther,               // anything else: not a file kolvex stores
};

struct StoredFile {
  std::string entry;  // the entry's name in the directory, as it is
  std::string name;   // the same without the storage setting's prefix
  StoredKind kind = StoredKind::kOther;
  std::string stem;  // the name before its first '.', upper case
  int number = 0;    // of a part or a numbered correction
  bool regular = false;
  int64_t size = 0;
  std::time_t modified = 0;
  // Of an entry of no upload: why it is none ("not a file kolvex stores").
  std::string why;
};

// The lines of a marker file: the joiner's, then kolvexctl remind's, each
// followed by the date as "%d-%d-%d]".
inline constexpr std::string_view kReportSentLine = "Error report sent [";
inline constexpr std::string_view kReminderSentLine = "Reminder sent [";
inline constexpr std::string_view kSysopToldLine = "Sysop told [";

// Classifies a name. Names with a separator, a ':' or a byte that is not
// printable ASCII are kOther: kolvex never stores such names.
StoredFile classifyName(std::string_view name);

// Lines first to last of a part, both counted.
struct LineRange {
  int first = 0;
  int last = 0;
  int count() const { return last - first + 1; }
  bool operator==(const LineRange&) const = default;
};
// The lines of all the ranges.
int lineCount(const std::vector<LineRange>& ranges);

// What a stored part says, from its header and footer lines.
struct StoredPartInfo {
  bool readable = false;   // a regular file that could be opened
  bool hasHeader = false;  // a 7PLUS header line was found
  // A line begins " go_", as in every message kolvex stores.
  bool holdsText = false;
  bool bitEightStripped = false;  // its header lost the eighth bit
  int partNumber = 0;
  int totalParts = 0;
  std::string fileName;  // lower case, from the header
  int32_t fileSize = 0;
  FileTime time = 0;      // the footer's time stamp; 0 without
  int missingLines = -1;  // counted when its lines were walked; else -1
  uint16_t linesPerPart = 0;
  std::string longName;  // from the long-name line a part 1 may carry
  std::vector<LineRange> missing;  // the lines that did not come, in order
};

// Who sent an upload and where a report for it goes: the server's record
// of the upload's newest stored message.
using UploaderInfo = UploaderRecord;

struct StoredUpload {
  std::string stem;
  std::vector<StoredFile> files;        // every file of it, sorted by name
  std::map<int, StoredPartInfo> parts;  // by part number (a one-part file: 1)
  bool onePart = false;                 // stored as NAME.7PL
  // From the headers: part 1's, else the first part's that has one.
  std::string fileName;
  int32_t fileSize = 0;
  int totalParts = 0;
  std::vector<int> missingParts;
  std::vector<int> otherVersion;  // parts whose footers or headers differ
  std::vector<std::string> corrections;
  int reportsSent = 0;             // lines of its marker file
  std::string lastReport;          // the date of the last one, as written
  std::vector<std::string> notes;  // what else is odd about its files
  std::time_t newest = 0;          // of its newest regular file; 0: it has none

  // What a reminder needs. From the headers and footers: the lines per
  // part, part 1's long name and the time stamp of the parts.
  uint16_t linesPerPart = 0;
  std::string longName;
  FileTime footerTime = 0;
  // When the first and the newest part or correction came (their files'
  // times); 0 without any.
  std::time_t firstMessage = 0;
  std::time_t newestMessage = 0;
  // From the marker file: the reminders sent ("Reminder sent [...]"), the
  // date of the last, whether the sysop was told about the upload, and
  // when the marker last changed (the last report or reminder); 0: none.
  int remindersSent = 0;
  std::string lastReminder;
  bool sysopTold = false;
  std::time_t markerChanged = 0;
  // From the server's own files: the uploader (none when the server kept
  // none, as before it kept them), the lines of parts held from
  // corrections, and the joined file this upload is a late copy of.
  std::optional<UploaderInfo> uploader;
  int tornRecords = 0;  // lines of its records a crash cut short
  // When the first and the newest message came, as the records tell; 0
  // without records.
  std::time_t firstRecorded = 0;
  std::time_t newestRecorded = 0;
  std::map<int, std::vector<LineRange>> heldLines;
  std::optional<JoinedFile> lateCopyOf;
  // Without a part header: the file its first correction names (name,
  // size, time stamp), when that carries a time stamp.
  std::optional<JoinedFile> correctedFile;
};

struct StorageListing {
  std::string directory;  // host path of the directory listed
  std::string prefix;     // the storage setting's file name part, if any
  // By stem: each holds a regular part with 7PLUS text or a correction.
  std::vector<StoredUpload> uploads;
  std::vector<StoredFile> others;  // entries of no upload, by name, with why
  std::vector<JoinedFile> journal;  // the server's journal of joined files
  std::string error;               // why the directory could not be listed
};

// Lists the storage directory `storage` (the setting as the server uses
// it, a plain prefix) and reads every stored part's header and footer; a
// set whose parts are all there has its data lines walked for the lines
// missing. Opens files for reading only; never waits on a FIFO.
// An upload is what a run of kolvex may have stored: names of one stem
// with a regular part that holds 7PLUS text, or a correction file. Entries
// of a stem without one (a bare directory or FIFO, a file without 7PLUS
// text, a marker whose parts are gone) are listed as others, each with
// why it is no upload.
StorageListing scanStorage(FileSystem& fileSystem, std::string_view storage);

// "P01" ... "PFF": a part's extension without its dot.
std::string partLabel(int number);

// The age of an upload at `now`, in whole seconds (0 for a future time).
int64_t ageOf(const StoredUpload& upload, std::time_t now);

}  // namespace kolvex::ctl

#endif  // KOLVEX_TOOLS_KOLVEXCTL_STORAGE_SCAN_H_
