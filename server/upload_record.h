// The server's own small files in the storage directory, beside an
// upload's stored parts: who sent the upload (the uploader record), the
// checked lines of corrections kept for it (the held lines), and the files
// joined lately (the join journal). Their writers are the server's runs;
// their readers the runs and kolvexctl. Every record is one text line that
// is appended, and a reader passes over a line that a crash cut short.
#ifndef KOLVEX_SERVER_UPLOAD_RECORD_H_
#define KOLVEX_SERVER_UPLOAD_RECORD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_time.h"
#include "platform/file_system.h"

namespace kolvex {

// ---- Names -------------------------------------------------------------
//
// An upload's files share its stem: the stored name cut at its first '.'
// (NAME of NAME.P01, NAME.COR, NAME.C01), in upper case as titles reach
// the server. Beside NAME.Pnn, NAME.7PL, NAME.COR, NAME.Cnn and the marker
// file name.SRV lie:
inline constexpr std::string_view kUploaderSuffix = ".UPL";    // NAME.UPL
inline constexpr std::string_view kHeldLinesSuffix = ".HLD";   // NAME.HLD
// One journal for the whole storage directory. No stored message has its
// extension, so it is never taken for an upload's file.
inline constexpr std::string_view kJoinJournalName = "JOINED.JNL";

// True for the name of one of these files (NAME.UPL, NAME.HLD, the
// journal), in any case: the server's own records, no stored message.
bool isUploadRecordName(std::string_view name);
// storageDirectory + stem + suffix; the stem is put in upper case.
std::string uploadFilePath(std::string_view storageDirectory,
                           std::string_view stem, std::string_view suffix);
// The stem of a stored name or path: its file part cut at the first '.',
// in upper case.
std::string uploadStem(std::string_view nameOrPath);
std::string joinJournalPath(std::string_view storageDirectory);

// ---- The uploader record (NAME.UPL, mode 0600) ----------------------------
//
// One line per message stored for the upload, in the order they came:
//
//   U1 <time> <stored> <sender> <type> <replyTo> <replyAt> <server>
//      <destination> <titleDir> <pass> #<check>
//
// on one line, fields apart by one blank. <time> is decimal seconds since
// 1970-01-01 00:00 UTC; <type> one letter. Every text field is written as
// '=' followed by the text with each byte outside '!' to '~', and '%', as
// "%XX" (two upper-case hex digits), so that an empty text is "=" alone;
// <destination> is "-" when the upload carried none. <check> is eight
// upper-case hex digits of recordCheck over everything before " #". A line
// that is not whole (no line end, a field short, a check that differs) is
// torn and passed over; a line of a later version ("U2 ...") too.
struct UploaderRecord {
  int64_t time = 0;        // when the message was stored, UTC seconds
  std::string storedName;  // as stored: NAME.P02, NAME.COR ...
  std::string senderCall;  // the BBS header's sender: the upload's owner
  // Where the error report of the run that stored it would go.
  char replyType = 'P';
  std::string replyTo;
  std::string replyAt;
  std::string serverName;  // the run's serverName, for "7PFrom:"
  std::optional<std::string> destination;
  std::string titleDir;
  // The pass line's text when one would be written; never shown or logged.
  std::string passText;
};

// The run's reply fields, kept with the uploader and taken back when the
// server writes to it later; the run context carries them under the same
// names.
template <typename From, typename To>
void copyReplyFields(const From& from, To& to) {
  to.replyType = from.replyType;
  to.replyTo = from.replyTo;
  to.replyAt = from.replyAt;
  to.serverName = from.serverName;
  to.destination = from.destination;
  to.titleDir = from.titleDir;
  to.passText = from.passText;
}

// The record as one line with its line end.
std::string formatUploaderRecord(const UploaderRecord& record);
// One line, without its line end. False when it is torn or not a record.
bool parseUploaderRecord(std::string_view line, UploaderRecord* record);
// Every whole record of a file's text, in order; torn lines are counted.
std::vector<UploaderRecord> parseUploaderRecords(std::string_view text,
                                                 int* tornLines = nullptr);

// Appends one record to `path`, creating the file with mode 0600, and
// syncs it. A file whose last line a crash cut short gets a line end
// first, so the new record stands on a line of its own.
[[nodiscard]] IoStatus appendUploaderRecord(FileSystem& fileSystem,
                                            std::string_view path,
                                            const UploaderRecord& record);
// The records of `path`; none, and success, when it does not exist (an
// upload stored before records were kept: its uploader is unknown).
[[nodiscard]] IoStatus readUploaderRecords(FileSystem& fileSystem,
                                           std::string_view path,
                                           std::vector<UploaderRecord>* records,
                                           int* tornLines = nullptr);

// ---- Held lines (NAME.HLD) ------------------------------------------------
//
// The checked lines of every correction stored for the upload, kept as they
// came, so that the lines of every round add up. The file is a run of
// batches, one per correction message kept:
//
//   7PLUS held: <NAME.EXT> <size> <lpp hex> [<time hex>] /<long name>/
//    P02:
//   <data line>            69 characters, as corrected (repaired)
//   ...
//    P03:
//   <data line>
//    P00:
//
// The head line's fields are those of the correction line (name upper
// case, size decimal, lines per part as "%03X", the time stamp "[%lX]"
// only when not 0, the long name between slashes only when the correction
// carried one). A data line carries its own line number and checks; a
// line that fails them (isWholeDataLine) is passed over. A
// batch ends at its " P00:" line; one without it (a crash while it was
// written) keeps the whole lines it has.
inline constexpr std::string_view kHeldHeadPrefix = "7PLUS held: ";

struct HeldLine {
  int part = 0;      // 1 to 255
  int line = 0;      // 0 to 511
  std::string text;  // the 69 characters of the data line, no line end
};

struct HeldBatch {
  std::string fileName;  // upper case, with extension
  int32_t fileSize = 0;
  uint16_t linesPerPart = 0;
  FileTime time = 0;     // 0 when the correction carried none
  std::string longName;  // empty when the correction carried none
  std::vector<HeldLine> lines;
};

// True when `batch` corrects the file of these fields (the stored parts'
// header name in any case, size, lines per part, footer time stamp): the
// same where both carry one (0 is none).
bool heldBatchFits(const HeldBatch& batch, std::string_view fileName,
                   int32_t fileSize, uint16_t linesPerPart, FileTime time);
// The head line with its line end.
std::string formatHeldHead(const HeldBatch& batch);
// The whole batch: head, part markers, lines (parts and lines in any order
// are written sorted), end marker.
std::string formatHeldBatch(const HeldBatch& batch);
// True when `text` is a data line of 69 characters whose data CRC and
// line check both fit; *line is the number it carries.
bool isWholeDataLine(std::string_view text, int* line);
// Every batch of a file's text, with the whole data lines of each.
std::vector<HeldBatch> parseHeldBatches(std::string_view text);
// Appends one batch to `path` (created when missing, mode 0600) and syncs
// it; a torn last line gets a line end first.
[[nodiscard]] IoStatus appendHeldBatch(FileSystem& fileSystem,
                                       std::string_view path,
                                       const HeldBatch& batch);
[[nodiscard]] IoStatus readHeldBatches(FileSystem& fileSystem,
                                       std::string_view path,
                                       std::vector<HeldBatch>* batches);

// ---- The join journal (JOINED.JNL) ---------------------------------------
//
// One line per file joined:
//
//   J1 <when> <header name> <size> <time hex> #<check>
//
// <when> decimal UTC seconds of the join, <header name> the part headers'
// file name in upper case (escaped as the record's texts), <size> decimal,
// <time hex> the footers' time stamp. The journal keeps the files joined
// in the last keepSeconds, at most keepEntries of them: it is appended to,
// and written anew without the rest once it holds a quarter more lines
// than it keeps or its first entry is too old.
struct JournalLimits {
  int64_t keepSeconds = 30 * 24 * 3600;
  size_t keepEntries = 1000;
};

struct JoinedFile {
  int64_t when = 0;
  std::string fileName;  // upper case, with extension
  int32_t fileSize = 0;
  FileTime time = 0;
};

std::string formatJoinedFile(const JoinedFile& joined);
bool parseJoinedFile(std::string_view line, JoinedFile* joined);
std::vector<JoinedFile> parseJoinJournal(std::string_view text);
// Adds `joined` to the journal of the storage directory and keeps it
// within `limits` (ages counted back from joined.when); written anew, it
// goes through `workPath`, which then replaces it in one step.
[[nodiscard]] IoStatus addToJoinJournal(FileSystem& fileSystem,
                                        std::string_view storageDirectory,
                                        std::string_view workPath,
                                        const JoinedFile& joined,
                                        JournalLimits limits = {});
[[nodiscard]] IoStatus readJoinJournal(FileSystem& fileSystem,
                                       std::string_view storageDirectory,
                                       std::vector<JoinedFile>* joined);
// The journal's entry for a file of this name (any case), size and time
// stamp (0 matches any time), newest first; none when it has none.
std::optional<JoinedFile> findJoined(const std::vector<JoinedFile>& journal,
                                     std::string_view fileName,
                                     int32_t fileSize, FileTime time);

// ---- Shared by the three ---------------------------------------------------

// FNV-1a over `text`: the check of a record line.
uint32_t recordCheck(std::string_view text);
// A text field as the records write it ("=" and the text, escaped) and
// back; false when `field` is not one.
std::string escapeField(std::string_view text);
bool unescapeField(std::string_view field, std::string* text);

}  // namespace kolvex

#endif  // KOLVEX_SERVER_UPLOAD_RECORD_H_
