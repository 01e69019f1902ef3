#include "decoder/upload_store.h"

#include <cstdio>
#include <memory>
#include <string>

#include "decoder/held_lines.h"
#include "decoder/upload_keeper.h"
#include "decoder/upload_owner.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/line_input.h"
#include "server/run_context.h"
#include "server/work_files.h"
#include "sevenplus/part_header.h"
#include "sevenplus/part_plan.h"

namespace kolvex {

namespace {

std::string storedPath(const RunContext& run, std::string_view name) {
  return run.storageDirectory + std::string(fileNamePart(name));
}

// Copies the message body up to its "/EX" line into `work`; true when a
// line beginning with " go_" was among it. *bytes counts what was copied.
bool copyBody(File& input, File& work, int64_t* bytes) {
  bool sawHeader = false;
  std::string line;
  while (readPlainLine(input, &line)) {
    if (line.starts_with("/EX")) break;
    if (line.starts_with(" go_")) sawHeader = true;
    work.write(line);
    *bytes += static_cast<int64_t>(line.size());
  }
  return sawHeader;
}

// Writes the work file out and makes it durable; the first failure.
IoStatus finishWorkFile(std::unique_ptr<File>& work) {
  const bool synced = work->sync();
  const IoStatus closed = work->close();
  const IoStatus failure = !synced ? work->lastError() : closed;
  work.reset();
  return failure;
}

// Part count of a first part's header, scanned as every header is; false
// when the fields stop before it.
bool headerPartCount(std::string_view header, int32_t* count) {
  constexpr int kFieldsToPartCount = 3;  // part number, "of", part count
  PartHeader fields;
  bool fits = true;
  if (scanHeaderFields(header, &fields, &fits) < kFieldsToPartCount) {
    return false;
  }
  *count = fields.totalParts;
  return true;
}

}  // namespace

StatusCode storeUpload(RunContext& run, std::string_view title) {
  const std::string target = storedPath(run, title);
  if (!run.input) return kNotSevenPlus;
  // Another station's upload is neither added to nor replaced.
  if (const StatusCode owned = checkUploadOwner(run, title);
      owned != kSuccess) {
    return owned;
  }
  File& input = *run.input;
  const int64_t start = input.tell();

  const std::string workPath = workFileName(WorkFile::kStore, run);
  std::unique_ptr<File> work;
  const IoStatus opened =
      openFile(run.fileSystem, workPath, OpenMode::kWrite, Translation::kText,
               run.streamBufferSize(), &work);
  if (!opened.ok()) {
    run.facts.addWhy("the upload's work file cannot be created: " +
                     opened.detail);
    return kWriteError;
  }
  int64_t bytes = 0;
  const bool sawHeader = copyBody(input, *work, &bytes);
  const IoStatus written = finishWorkFile(work);
  input.seek(start);

  if (!sawHeader) {
    (void)run.fileSystem.remove(workPath);
    return kNotSevenPlus;
  }
  // Who sent it is kept before the copy is in place, so that no stored
  // message is without its record; one that cannot be kept fails the store
  // as a copy that cannot be placed does.
  if (written.ok() && !keepUploader(run, title).ok()) {
    (void)run.fileSystem.remove(workPath);
    return kWriteError;
  }
  // The user is answered "Write Error"; the log names the path that failed.
  const IoStatus placed =
      written.ok() ? run.fileSystem.replace(workPath, target) : written;
  if (!placed.ok()) {
    run.facts.addWhy(std::string(written.ok() ? "the upload cannot be stored: "
                                              : "the upload's work file cannot "
                                                "be written whole: ") +
                     placed.detail);
    (void)run.fileSystem.remove(workPath);
    return kWriteError;
  }
  // The message is deleted once the run ends: the stored copy's name must
  // be durable by then. If it cannot be made so, the sender is told to send
  // again; the copy in place is whole either way.
  const IoStatus synced = run.fileSystem.syncDirectory(target);
  if (!synced.ok()) {
    run.facts.addWhy("the stored upload cannot be made durable: " +
                     synced.detail);
    return kWriteError;
  }
  run.facts.bytes = bytes;
  (void)keepAndRebuild(run, title);
  return kSuccess;
}

int existsInStorage(RunContext& run, std::string_view name) {
  return run.fileSystem.exists(storedPath(run, name)) ? 1 : 0;
}

StatusCode checkComplete(RunContext& run, std::string_view title) {
  const std::string base = withoutExtension(storedPath(run, title));
  // One listing of the storage directory serves every part's name.
  const std::unique_ptr<DirectoryHold> hold =
      run.fileSystem.holdDirectory(run.storageDirectory);
  if (run.fileSystem.exists(base + ".7PL")) return kSuccess;

  std::unique_ptr<File> first;
  if (!openFile(run.fileSystem, base + ".P01", OpenMode::kRead,
                Translation::kText, run.streamBufferSize(), &first)
           .ok()) {
    return kPartsMissing;
  }
  std::string line;
  bool found = false;
  while (!found && readPlainLine(*first, &line)) {
    found = line.starts_with(kHeaderPrefix);
  }
  (void)first->close();
  if (!found) {
    run.errorText = "Please resend .P01";
    return kNoStartFound;
  }
  int32_t partCount = 0;
  if (!headerPartCount(line, &partCount)) return kPartsMissing;
  if (partCount == 1) return kSuccess;
  // The parts a file can have are all looked for, so that the log can say
  // how many are there; a header that counts more stops at the first gap.
  int32_t present = 0;
  bool complete = true;
  for (int32_t i = 1; i <= partCount; ++i) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".P%02X", static_cast<unsigned>(i));
    if (run.fileSystem.exists(base + suffix)) {
      ++present;
    } else {
      complete = false;
      if (i >= kMaxPartCount) break;
    }
  }
  run.facts.parts = present;
  return complete ? kSuccess : kPartsMissing;
}

}  // namespace kolvex
