#include "driver/run.h"

#include <memory>
#include <optional>
#include <vector>

#include "decoder/joiner.h"
#include "decoder/upload_store.h"
#include "driver/access_check.h"
#include "driver/config.h"
#include "driver/guess_guard.h"
#include "driver/header_fields.h"
#include "driver/part_size.h"
#include "encoder/part_encoder.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/host.h"
#include "platform/run_lock.h"
#include "server/envelope_address.h"
#include "server/run_context.h"
#include "server/spool.h"
#include "server/work_files.h"

namespace kolvex {

namespace {

// Beginnings of the extensions that mark a 7PLUS part or correction file:
// the prefix, then as many hex digits.
struct UploadExtension {
  std::string_view prefix;
  int hexDigits;
};
constexpr UploadExtension kUploadExtensions[] = {
    {".P", 2}, {".7PL", 0}, {".C", 2}, {".COR", 0}};

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') ||
         (c >= 'a' && c <= 'f');
}

bool beginsLike(std::string_view extension, const UploadExtension& pattern) {
  if (!extension.starts_with(pattern.prefix)) return false;
  const std::string_view rest = extension.substr(pattern.prefix.size());
  if (rest.size() < static_cast<size_t>(pattern.hexDigits)) return false;
  for (int i = 0; i < pattern.hexDigits; ++i) {
    if (!isHexDigit(rest[static_cast<size_t>(i)])) return false;
  }
  return true;
}

// An upload is stored, and once every part is there, decoded. The outcome
// is set before each handler runs, so that a handler can tell it finer:
// the join says "joined" once its file is in place, or "report-sent".
StatusCode handleUpload(RunContext& run, const Handlers& handlers,
                        std::string_view path) {
  StatusCode status = handlers.storeUpload(run, path);
  if (status != kSuccess) return status;
  run.facts.outcome = RunOutcome::kUploadStored;
  status = handlers.checkComplete(run, path);
  if (status != kSuccess) return status;
  return handlers.joinUpload(run, path);
}

StatusCode handleRequest(RunContext& run, const Handlers& handlers,
                         std::string_view path) {
  run.facts.outcome = isErrorReportPath(path) ? RunOutcome::kCorrectionWritten
                                              : RunOutcome::kRequestServed;
  return handlers.encodeFile(run, path);
}

bool anyExtension(std::string_view) { return true; }

struct Route {
  bool (*matches)(std::string_view extension);
  StatusCode (*handle)(RunContext&, const Handlers&, std::string_view path);
};
// The first route whose test takes the request path's extension handles it.
constexpr Route kRoutes[] = {{isUploadExtension, handleUpload},
                             {anyExtension, handleRequest}};

// The first line gives the sender, the title line the requested name.
// False when the title holds "..": the run then ends without a trace.
bool readHeaderLines(RunContext& run) {
  std::string line;
  readTextLine(*run.input, &line);
  run.headerLength = static_cast<int16_t>(line.size());
  run.senderCall = senderCallFromHeader(line);
  run.replyTo = run.senderCall;

  readTextLine(*run.input, &line);
  run.facts.title = line;
  cutLineEnd(run.facts.title);
  if (line.find("..") != std::string::npos) return false;
  run.headerLength = static_cast<int16_t>(run.headerLength + line.size());
  run.requestedName = requestedNameFromTitle(line);
  return true;
}

void cutAt(std::string& text, char c) {
  const size_t at = text.find(c);
  if (at != std::string::npos) text.resize(at);
}

// The size of the request message; the stream goes back to its start.
int32_t measureRequest(RunContext& run) {
  const int64_t size = run.input->size();
  run.input->seek(0);
  return size > 0 ? static_cast<int32_t>(size) : 0;
}

void formRequestPath(RunContext& run) {
  run.requestPath = run.fileDirectory + run.requestedName;
  run.titleDir = std::string(directoryPart(run.requestedName));
}

// A name with a drive cannot lie below a configured file directory: joined
// to it, the name would point beside the directory instead (\FILESC:X.ZIP).
bool leavesFileDirectory(const RunContext& run) {
  return !run.fileDirectory.empty() &&
         run.requestedName.find(':') != std::string::npos;
}

// Proves that the directory of the requested file takes files.
StatusCode testPath(RunContext& run) {
  run.errorText.clear();
  if (leavesFileDirectory(run)) {
    run.facts.addWhy("the title names a drive below the file directory");
    return kInvalidPath;
  }
  const std::string path = run.fileDirectory + run.titleDir +
                           workFileName(WorkFile::kPathTest, run);
  std::unique_ptr<File> file;
  const IoStatus created = openFile(run.fileSystem, path, OpenMode::kWrite,
                                    Translation::kText, 1, &file);
  if (!created.ok()) {
    run.facts.addWhy("the path test file cannot be created: " +
                     created.detail);
    return kInvalidPath;
  }
  (void)file->close();
  (void)run.fileSystem.remove(path);
  return kSuccess;
}

StatusCode dispatch(RunContext& run, const Handlers& handlers) {
  run.requestPath = upperCase(run.requestPath);
  const std::string path = run.requestPath;
  const std::string_view extension = fromLastDot(path);
  for (const Route& route : kRoutes) {
    if (route.matches(extension)) return route.handle(run, handlers, path);
  }
  return kSuccess;
}

std::string dottedSettingsText(const std::vector<int>& settings) {
  std::string text;
  for (const int setting : settings) {
    text += "Setting " + std::to_string(setting) + " holds a '.'\n";
  }
  return text;
}

// A message whose answer the spool file could not take is left for a later
// run (exit code 1), unless its work is done already: a join whose file is
// in place has used up its parts, and a later run would find only the last
// one again.
bool leavesMessageForLaterRun(const RunContext& run) {
  return run.spoolWriteFailed && run.facts.outcome != RunOutcome::kJoined;
}

// The end of every run that opened its spool file.
int finishRun(RunContext& run, StatusCode status,
              const GuessGuard* guard = nullptr) {
  if (guard) sendLockNotice(run, *guard);
  run.facts.status = status;
  if (sendsErrorReply(status)) {
    // A join kept under a numbered name is answered, but it was a join.
    if (run.facts.outcome != RunOutcome::kJoined ||
        status == kRefusedForSafety) {
      run.facts.outcome = RunOutcome::kRefused;
    }
    sendErrorReply(run, status);
  }
  run.closeInput();
  finishSpool(run);
  if (leavesMessageForLaterRun(run)) {
    run.facts.fail("the message is left for a later run");
    return 1;
  }
  return 0;
}

// Settles what depends on kolvex.cfg and the access check: the file
// directory, the reply BBS, the type letter, the sizes and whether replies
// are split. Returns the directory settings that hold a '.'.
std::vector<int> configure(RunContext& run, ReplyBbs replyBbs,
                           const std::optional<std::string>& userDirectory) {
  std::vector<int> dottedSettings = settingsHoldingDot(settingsOf(run));
  if (userDirectory) run.fileDirectory = *userDirectory;
  if (replyBbs == ReplyBbs::kOwnBbs) run.replyAt = run.ownBbs;
  if (run.accessLevel != 1) run.replyType = 'P';
  if (run.accessLevel != 0 && run.replyAt == run.senderCall) {
    run.messagesPerSpool = 0;
  }
  run.ioBufferSize = ioBufferSizeFor(run.host.freeMemory());
  computePartSize(run, measureRequest(run));
  if (run.replyAt == run.ownBbs) run.messagesPerSpool = 0;
  return dottedSettings;
}

// Takes the lock beside the spool file, which keeps this run apart from
// every other run, Quendel and the BBS's import until it ends. A run
// without a spool path writes nothing and needs none. False when the lock
// cannot be taken: the run then ends with exit code 1, writing nothing, so
// that the BBS keeps the message.
bool lockSpool(RunContext& run, RunLock* lock) {
  if (run.spoolPath.empty()) return true;
  const std::string lockPath = lockPathFor(run.spoolPath);
  // Made through the file system, as every file a run creates; a lock file
  // that another user made may be only readable, which is all flock needs.
  std::unique_ptr<FileHandle> made;
  const IoStatus opened =
      run.fileSystem.open(lockPath, OpenMode::kAppend, &made);
  made.reset();
  if (!opened.ok() && !run.fileSystem.exists(lockPath)) {
    run.facts.fail("the lock file cannot be opened: " + opened.detail);
    run.closeInput();
    return false;
  }
  const LockStatus status =
      lock->take(run.fileSystem.hostPath(lockPath), run.host.lockWait(),
                 LockFileCreation::kNever);
  if (status.ok()) return true;
  run.facts.fail(status.code == LockCode::kBusy
                     ? "the lock cannot be taken: " + status.detail +
                           "; the message is left for a later run"
                     : "the lock file cannot be opened: " + status.detail);
  run.closeInput();
  return false;
}

// Opens the spool stream; on failure the run ends with exit code 1.
bool openSpoolOrQuit(RunContext& run) {
  const IoStatus opened = openSpool(run);
  if (opened.ok()) return true;
  run.facts.fail(run.spoolPath.empty()
                     ? std::string("no spool file: setting 4 of ") +
                           kConfigurationPath + " is empty"
                     : "the spool file cannot be opened: " + opened.detail);
  run.closeInput();
  return false;
}

// Why a queue-full run was refused, for the sysop.
std::string queueFullWhy(const RunContext& run) {
  return "the spool queue is full: overflow files 1 to " +
         std::to_string(run.spoolNumber - 1) + " wait (queue limit " +
         std::to_string(run.queueLimit) + ")";
}

// A sender's call goes into the envelope line of every answer: it must be
// there, and hold nothing but printable characters.
std::optional<std::string> senderFault(std::string_view senderCall) {
  if (senderCall.empty()) return "the first line names no sender";
  for (const char c : senderCall) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7e) {
      return std::string("the sender holds a byte that cannot stand in an "
                         "envelope line");
    }
  }
  // The sender is written into the envelope of every answer: a '<', '>' or
  // '@' in it would let that line be read another way.
  if (const std::optional<std::string> fault = envelopeAddressFault(senderCall)) {
    return "the sender " + *fault + ", which would split an envelope line";
  }
  return std::nullopt;
}

}  // namespace

const Handlers& realHandlers() {
  static const Handlers handlers{storeUpload, checkComplete, joinUpload,
                                 encodeFile};
  return handlers;
}

bool isUploadExtension(std::string_view extension) {
  for (const UploadExtension& pattern : kUploadExtensions) {
    if (beginsLike(extension, pattern)) return true;
  }
  return false;
}

std::string serverNameFrom(std::string_view programPath) {
  return std::string(cutAtFirstDot(fileNamePart(programPath)));
}

uint32_t ioBufferSizeFor(int64_t freeMemory) {
  int64_t size = (freeMemory - kMemoryReserve) / 2;
  if (size > kMaxIoBufferSize) size = kMaxIoBufferSize;
  if (size < kMinIoBufferSize) size = kMinIoBufferSize;
  return static_cast<uint32_t>(size);
}

bool sendsErrorReply(StatusCode status) {
  return status < 0 && status != kPartsMissing;
}

int runServer(int argc, const char* const* argv, RunContext& run,
              const Handlers& handlers) {
  run.partSize = 9424;
  run.minPartSize = 4092;
  run.destination.reset();
  // No BBS hands over a message file of these names.
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    run.console.write(kHelpText);
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    run.console.write(kVersionText);
    return 0;
  }
  if (argc != 2) {
    run.console.write(kUsageBanner);
    run.facts.fail("expects one argument, the message file, and was given " +
                   std::to_string(argc < 1 ? 0 : argc - 1));
    return 1;
  }
  const IoStatus opened =
      openFile(run.fileSystem, argv[1], OpenMode::kRead, Translation::kText,
               kDefaultBufferSize, &run.input);
  if (!opened.ok()) {
    run.facts.fail("the message file cannot be opened: " + opened.detail);
    return 1;
  }
  run.inputPath = argv[1];
  run.serverName = serverNameFrom(argv[0]);
  if (!readHeaderLines(run)) {
    run.facts.outcome = RunOutcome::kDropped;
    run.facts.addWhy("the title holds \"..\": nothing is answered");
    run.closeInput();
    return 0;
  }
  // No later run could answer it either: exit code 0, as for "..".
  if (const std::optional<std::string> fault = senderFault(run.senderCall)) {
    run.facts.outcome = RunOutcome::kDropped;
    run.facts.addWhy(*fault + ": nothing is answered");
    run.closeInput();
    return 0;
  }
  const ReplyBbs replyBbs = settleReplyAddress(run);
  cutAt(run.requestedName, '@');
  cutAt(run.requestedName, ' ');
  const std::vector<std::string> users = readSettings(run);
  // The lock comes before the access check: the guessing state is read and
  // written under it.
  RunLock lock;
  if (!lockSpool(run, &lock)) return 1;
  run.holdsRunLock = lock.held();
  GuessGuard guard = readGuessGuard(run);
  const bool lockedOut = refusesLockedAnswer(run, guard);
  std::optional<std::string> userDirectory;
  if (!lockedOut) {
    bool unfitting = false;
    userDirectory = checkAccess(run, users, &unfitting);
    noteAnswer(run, guard, unfitting, userDirectory.has_value());
  }
  const std::vector<int> dottedSettings =
      configure(run, replyBbs, userDirectory);
  if (lockedOut) {
    formRequestPath(run);
    run.requestPath = upperCase(run.requestPath);
    if (!openSpoolOrQuit(run)) return 1;
    return finishRun(run, kRefusedForSafety);
  }

  // A setup fault goes to the sysop, and nothing else is done.
  if (!dottedSettings.empty()) {
    formRequestPath(run);
    run.requestPath = upperCase(run.requestPath);
    if (!openSpoolOrQuit(run)) return 1;
    run.errorText = dottedSettingsText(dottedSettings);
    return finishRun(run, kInternalFailure, &guard);
  }
  if (run.messagesPerSpool != 0) run.spoolNumber = findFreeOverflowNumber(run);
  if (isQueueFull(run) && !isUploadExtension(fromFirstDot(run.requestedName))) {
    if (!openSpoolOrQuit(run)) return 1;
    run.facts.addWhy(queueFullWhy(run));
    return finishRun(run, kQueueFull, &guard);
  }
  formRequestPath(run);
  if (!openSpoolOrQuit(run)) return 1;
  StatusCode status = testPath(run);
  if (status == kSuccess) {
    removeLeftoverWorkFiles(run);
    status = dispatch(run, handlers);
  }
  return finishRun(run, status, &guard);
}

}  // namespace kolvex
