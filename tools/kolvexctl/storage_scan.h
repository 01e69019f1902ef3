// What waits in a server's storage directory: the stored files of each
// upload, read with the 7PLUS layer, never changed.
#ifndef KOLVEX_TOOLS_KOLVEXCTL_STORAGE_SCAN_H_
#define KOLVEX_TOOLS_KOLVEXCTL_STORAGE_SCAN_H_

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_time.h"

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

// Classifies a name. Names with a separator, a ':' or a byte that is not
// printable ASCII are kOther: kolvex never stores such names.
StoredFile classifyName(std::string_view name);

// What a stored part says, from its header and footer lines.
struct StoredPartInfo {
  bool readable = false;   // a regular file that could be opened
  bool hasHeader = false;  // a 7PLUS header line was found
  // A line begins " go_", as in every message kolvex stores.
  bool holdsText = false;
  int partNumber = 0;
  int totalParts = 0;
  std::string fileName;  // lower case, from the header
  int32_t fileSize = 0;
  FileTime time = 0;      // the footer's time stamp; 0 without
  int missingLines = -1;  // counted when every part is there; else -1
};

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
};

struct StorageListing {
  std::string directory;  // host path of the directory listed
  std::string prefix;     // the storage setting's file name part, if any
  // By stem: each holds a regular part with 7PLUS text or a correction.
  std::vector<StoredUpload> uploads;
  std::vector<StoredFile> others;  // entries of no upload, by name, with why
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
