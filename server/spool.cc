/*
 * Writes messages to the spool file through the one stream in run.spool and moves on to numbered
 * overflow files when a file holds its share. A message is framed by markSpool before its first
 * byte and completeMessage after its last; when the flush fails, rewindSpool tries to cut the file
 * back to the mark. A mark names one file, so nextSpoolFile belongs between messages.
 * sendErrorReply takes this whole path for one reply, and finishSpool closes the stream at the
 * end.
 */
#include "server/spool.h"

#include <cstdio>

#include "platform/dos_path.h"
#include "platform/file.h"
#include "server/run_context.h"

namespace kolvex {

namespace {

constexpr char kErrorTitle[] = "Kolvex V3.1 Error\n\n";

// The status's row of the reply table, without the file-exists entry.
const char* fixedDetailText(StatusCode status) {
  switch (status) {
    case kFileNotFound:
      return "File not found";
    case kFileTooBig:
      return "File to big";
    case kWriteError:
      return "Write Error";
    case kBitEightStripped:
      return "Bit 8 has been stripped of. Please fix it\n";
    case kInternalFailure:
      return "General failure \n";
    case kNoStartFound:
      return "No start in 7+ file found\n";
    case kInvalidPath:
      return "Not a valid path\n";
    case kWrongPart:
      return "Some part contain's not right part\n";
    case kQueueFull:
      return "Output Queue has been filled up\n\nPlease retry some other "
             "time\n\n73 de KOLVEX V3.1\n";
    case kNotSevenPlus:
      return "Uploaded file is not a valid 7+ file\nThe file was discarded\n";
    // Other statuses add no text of their own; the reply still carries run.errorText.
    default:
      return "";
  }
}

}  // namespace

// "MAIL.IMP" with 7 gives "MAIL.007". The old suffix is cut, so naming from an overflow file keeps
// the same stem; 1000 gets four digits.
std::string overflowName(std::string_view spoolPath, int32_t number) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%.3ld", static_cast<long>(number));
  std::string name(cutAtFirstDot(spoolPath));
  name += suffix;
  return name;
}

// run.spool must be open. Write errors are not looked at here but left for completeMessage.
void writeEnvelopeTo(RunContext& run, std::string_view recipient,
                     std::string_view bbs) {
  File& spool = *run.spool;
  spool.putChar('S');
  spool.putChar(run.replyType);
  spool.putChar(' ');
  spool.write(recipient);
  spool.putChar('@');
  spool.write(bbs);
  spool.write(" < ");
  spool.write(run.ownBbs);
  spool.putChar('\n');
}

void writeEnvelope(RunContext& run) {
  writeEnvelopeTo(run, run.replyTo, run.replyAt);
}

IoStatus openSpool(RunContext& run) {
  return openFile(run.fileSystem, run.spoolPath, OpenMode::kAppend,
                  Translation::kText, run.streamBufferSize(), &run.spool);
}

IoStatus closeSpool(RunContext& run) {
  if (!run.spool) return IoStatus::success();
  IoStatus status = run.spool->close();
  // Dropped even when the close failed, so a second call finds no stream and succeeds.
  run.spool.reset();
  return status;
}

IoStatus reopenSpool(RunContext& run, int32_t* size) {
  IoStatus closed = closeSpool(run);
  IoStatus opened = openSpool(run);
  if (!opened.ok()) return opened;
  const int64_t end = run.spool->tell();
  *size = static_cast<int32_t>(end);
  // The close error is told only after reopening, so the caller has an open stream even with this
  // failure.
  if (!closed.ok()) return closed;
  if (end < 0) return run.spool->lastError();
  return IoStatus::success();
}

IoStatus nextSpoolFile(RunContext& run) {
  // 0 means no limit per file. With 5 messages per file and spoolNumber 3, the fifth message makes
  // the next one go to ".003", and spoolNumber becomes 4.
  if (run.messagesPerSpool == 0 ||
      run.spoolMessageCount != run.messagesPerSpool) {
    return IoStatus::success();
  }
  IoStatus closed = closeSpool(run);
  const std::string previous = run.spoolPath;
  run.spoolPath = overflowName(previous, run.spoolNumber);
  ++run.spoolNumber;
  IoStatus opened = openSpool(run);
  if (!opened.ok()) {
    // Go back to the file before, so that the run can still reply there.
    run.spoolPath = previous;
    // Without a stream run.spool must be null, since sendErrorReply and others test it for that.
    if (!openSpool(run).ok()) run.spool.reset();
    return opened;
  }
  run.spoolMessageCount = 0;
  return closed;
}

SpoolMark markSpool(RunContext& run) {
  // Size -1 stands for unknown and keeps rewindSpool from truncating.
  SpoolMark mark{run.spoolPath, -1};
  if (run.spool && !run.spool->hasError()) {
    // Without the run lock another writer may have made the file longer, so the stream's own
    // position is not enough.
    mark.size = run.holdsRunLock ? run.spool->tell() : run.spool->size();
  }
  return mark;
}

bool rewindSpool(RunContext& run, const SpoolMark& mark) {
  // Noted before closing, because closeSpool drops the stream and with it the error text. The
  // close in turn comes before the cut, so that no buffered bytes land behind it.
  noteSpoolWriteError(run);
  (void)closeSpool(run);
  bool cut = false;
  std::unique_ptr<FileHandle> handle;
  if (mark.size >= 0 &&
      run.fileSystem.open(mark.path, OpenMode::kAppend, &handle).ok()) {
    cut = handle->truncate(mark.size).ok();
  }
  handle.reset();
  run.spoolPath = mark.path;
  (void)openSpool(run);
  return cut;
}

bool completeMessage(RunContext& run, const SpoolMark& mark) {
  // The flush brings out a write error now, while the mark can still undo the message.
  if (run.spool && run.spool->flush()) return true;
  noteSpoolWriteError(run);
  (void)rewindSpool(run, mark);
  return false;
}

void noteSpoolWriteError(RunContext& run) {
  run.spoolWriteFailed = true;
  constexpr std::string_view kWhat =
      "a message cannot be written to the spool file: ";
  if (run.spool && !run.spool->lastError().ok()) {
    // The stream's own error text is preferred. The path is added only when no such reason stands
    // yet, as completeMessage and rewindSpool both call this for one failure.
    run.facts.addWhy(std::string(kWhat) + run.spool->lastError().detail);
  } else if (run.facts.why.find(kWhat) == std::string::npos) {
    run.facts.addWhy(std::string(kWhat) + run.spoolPath);
  }
}

int32_t findFreeOverflowNumber(RunContext& run) {
  int32_t n = 1;
  while (run.fileSystem.exists(overflowName(run.spoolPath, n))) {
    // Ends the search once past the limit: with 255 and ".001" to ".256" all taken, it returns
    // 256, which isQueueFull counts as full. A limit of 0 searches on to the first gap.
    if (run.queueLimit != 0 && n > run.queueLimit) break;
    ++n;
  }
  return n;
}

bool isQueueFull(const RunContext& run) {
  return run.queueLimit != 0 &&
         run.spoolNumber >= static_cast<int32_t>(run.queueLimit);
}

std::string detailText(StatusCode status) {
  // Such a status carries the number of the renamed file: -(kRenamedBase + 7) prints ".007".
  if (status < -kRenamedBase) {
    char text[64];
    std::snprintf(text, sizeof text,
                  "File exist. Renamed it with extention .%.3d\n",
                  -kRenamedBase - status);
    return text;
  }
  return fixedDetailText(status);
}

void sendErrorReply(RunContext& run, StatusCode status) {
  if (!run.spool && !openSpool(run).ok()) {
    noteSpoolWriteError(run);
    return;
  }
  // Taken before the envelope, so a reply that fails is cut off whole, envelope included.
  const SpoolMark mark = markSpool(run);
  const bool toSysop = errorReplyGoesToSysop(status);
  writeEnvelopeTo(run, toSysop ? run.sysopCall : run.senderCall,
                  toSysop ? run.ownBbs : run.replyAt);
  File& spool = *run.spool;
  spool.write(kErrorTitle);
  spool.write("\nAn Error when processing ");
  spool.write(status == kQueueFull ? std::string_view("your request")
                                   : std::string_view(run.requestPath));
  spool.write(" has been detected\n");
  spool.write(detailText(status));
  spool.putChar('\n');
  spool.write(run.errorText);
  spool.write("\n/EX\n");
  (void)completeMessage(run, mark);
}

// Removes a spool file left empty. If it cannot be opened for reading, it is left as it is.
void finishSpool(RunContext& run) {
  // Measured on disk after closing: a stream whose writes failed counts
  // bytes that never reached the file.
  (void)closeSpool(run);
  std::unique_ptr<File> file;
  if (!openFile(run.fileSystem, run.spoolPath, OpenMode::kRead,
                Translation::kBinary, 1, &file)
           .ok()) {
    return;
  }
  const int64_t size = file->size();
  (void)file->close();
  if (size == 0) (void)run.fileSystem.remove(run.spoolPath);
}

}  // namespace kolvex
