#include "decoder/joiner.h"

#include <memory>
#include <string>
#include <vector>

#include "decoder/correction_file.h"
#include "decoder/header_name.h"
#include "decoder/upload_owner.h"
#include "decoder/held_lines.h"
#include "decoder/join_walk.h"
#include "decoder/upload_keeper.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "server/run_context.h"

namespace kolvex {

namespace {

// Correction files are numbered .C01 to .CFE.
constexpr int kMaxCorrectionNumber = 0xFE;

StatusCode writeFailure(JoinWalk& walk) {
  walk.run.errorText.clear();
  return stopWalk(walk, kWriteError);
}

// The stored files of a joined upload: its parts, its marker file and its
// correction files. The parts go all at once.
void deleteUploadFiles(JoinWalk& walk) {
  FileSystem& fs = walk.run.fileSystem;
  std::vector<std::string> parts;
  if (walk.totalParts == 1) {
    parts.push_back(storedPath(walk, ".7PL"));
  } else {
    for (int part = 1; part <= walk.totalParts; ++part) {
      parts.push_back(storedPath(walk, numberedSuffix(".P%02X", part)));
    }
  }
  (void)fs.removeFiles(parts);
  // The marker file is created under the header's name, in lower case.
  (void)fs.remove(walk.run.storageDirectory + walk.baseName + ".SRV");
  (void)fs.remove(storedPath(walk, ".COR"));
  // A continuation lost on the way leaves a gap: the ones after it go too.
  for (int n = 1; n <= kMaxCorrectionNumber; ++n) {
    (void)fs.remove(storedPath(walk, numberedSuffix(".C%02X", n)));
  }
  forgetJoinedUpload(walk.run, walk.baseName);
}

// The end of a join: an error report when lines are missing, else the
// decoded file under its name with the parts' time stamp.
StatusCode finishJoin(JoinWalk& walk) {
  RunContext& run = walk.run;
  run.facts.parts = walk.totalParts;
  run.facts.bytes = walk.reference.fileSize;
  if (walk.report.reportStarted) {
    run.facts.outcome = RunOutcome::kReportSent;
    finishReport(run, walk.report, walk.footerTime);
    discardWork(walk);
    return kSuccess;
  }
  if (!walk.output) return writeFailure(walk);
  File& output = *walk.output;
  (void)setFileTime(output, walk.footerTime);
  const bool synced = output.sync();
  const IoStatus closed = output.close();
  const IoStatus failure = !synced ? output.lastError() : closed;
  walk.output.reset();
  if (!synced || !closed.ok()) {
    run.facts.addWhy("the joined file cannot be written whole: " +
                     failure.detail);
    return writeFailure(walk);
  }

  FileSystem& fs = run.fileSystem;
  std::string finalPath = walk.outputPath;
  IoStatus placed;
  if (walk.renameCount > 0 && uploadIsFromTheFuture(walk)) {
    run.facts.addWhy("the parts' time stamp lies more than two days after "
                     "the server's clock, so the file is kept under a "
                     "numbered name");
  }
  if (walk.renameCount > 0 && uploadIsNewer(walk)) {
    if (walk.existingTime > walk.footerTime) {
      run.facts.addWhy("the file in place was dated more than two days "
                       "ahead of the server's clock, and is replaced");
    }
    finalPath = walk.existingPath;
    placed = fs.replace(walk.workPath, finalPath);
    if (placed.ok()) walk.renameCount = 0;
  } else {
    placed = fs.rename(walk.workPath, finalPath);
  }
  if (!placed.ok()) {
    run.facts.addWhy("the joined file cannot be put in place: " +
                     placed.detail);
    return writeFailure(walk);
  }
  run.facts.outcome = RunOutcome::kJoined;
  run.facts.fileWritten = finalPath;
  // The parts are the only other copy of the file: they go only once its
  // name is durable. Without that they stay, and the file is there all the
  // same.
  const IoStatus durable = fs.syncDirectory(finalPath);
  if (durable.ok()) {
    journalJoinedFile(run, walk.reference.fileName, walk.reference.fileSize,
                      walk.footerTime);
    deleteUploadFiles(walk);
  } else {
    run.facts.addWhy("the joined file's directory cannot be synced, so the "
                     "parts are kept: " + durable.detail);
  }
  if (walk.renameCount == 0) return kSuccess;
  return static_cast<StatusCode>(-(kRenamedBase + walk.renameCount));
}

StatusCode applyCorrection(RunContext& run) {
  CorrectionFile correction;
  StatusCode status = openCorrection(run, &correction);
  if (status != kSuccess) return status;
  const std::string name(cutAtLastDot(correction.name));
  if (isUnsafeFileName(correction.name) || isUnsafeFileName(name)) {
    run.errorText = "Unsafe file name in header of " +
                    std::string(fileNamePart(run.inputPath)) + "\n";
    return kInternalFailure;
  }
  // The correction works on the parts its correction line names.
  status = checkUploadOwner(run, name);
  if (status != kSuccess) return status;
  const bool onePart =
      run.fileSystem.exists(run.storageDirectory + name + ".7PL");
  JoinWalk walk(run, &correction);
  status = walkParts(walk, name + (onePart ? ".7PL" : ".P01"));
  if (status != kSuccess) return status;
  return walk.correctionIncomplete ? 1 : 0;
}

// Puts `path` on the input stream; a file that cannot be opened leaves it
// closed, and the walk that reads it reports that.
void reopenInput(RunContext& run, const std::string& path) {
  run.closeInput();
  run.inputPath = path;
  (void)openFile(run.fileSystem, path, OpenMode::kRead, Translation::kText,
                 run.streamBufferSize(), &run.input);
}

}  // namespace

StatusCode joinParts(RunContext& run, std::string_view path) {
  const std::string_view name = fileNamePart(path);
  const std::string extension = upperCase(fromFirstDot(name));
  if (extension.starts_with(".C")) return applyCorrection(run);

  const std::string stem(cutAtFirstDot(name));
  std::string first = stem + ".P01";
  if (extension.starts_with(".7PL") ||
      (extension.empty() &&
       run.fileSystem.exists(run.storageDirectory + stem + ".7PL"))) {
    first = stem + ".7PL";
  }
  // The run has the storage directory to itself: one listing of it serves
  // every part's name.
  const std::unique_ptr<DirectoryHold> hold =
      run.fileSystem.holdDirectory(run.storageDirectory);
  JoinWalk walk(run, nullptr);
  const StatusCode status = walkParts(walk, first);
  if (status != kSuccess) return status;
  return finishJoin(walk);
}

StatusCode joinUpload(RunContext& run, std::string_view requestPath) {
  const std::string stored =
      run.storageDirectory + std::string(fileNamePart(requestPath));
  reopenInput(run, stored);
  if (!run.input) {
    run.errorText = "Internal error\nThis should never happen\n";
    return kInternalFailure;
  }
  const std::string extension = upperCase(fromFirstDot(fileNamePart(stored)));
  const std::string stem = withoutExtension(stored);
  // Lines that corrections brought while parts were missing go in first;
  // the join then follows whatever message completed the upload.
  const bool heldApplied = applyHeldLines(run, stem);
  if (heldApplied) reopenInput(run, stored);

  std::string correctionPath = stem + ".COR";
  const bool correctionFound = run.fileSystem.exists(correctionPath);
  if (correctionFound) {
    reopenInput(run, correctionPath);
  } else {
    correctionPath = stored;
  }
  StatusCode result = joinParts(run, correctionPath);
  if (upperCase(correctionPath).ends_with(".COR")) {
    for (int n = 1; result != 0 && result != kRefusedForSafety &&
                    n <= kMaxCorrectionNumber;
         ++n) {
      const std::string next = stem + numberedSuffix(".C%02X", n);
      if (!run.fileSystem.exists(next)) break;
      reopenInput(run, next);
      result = joinParts(run, next);
    }
  }
  // A walk led to another station's files: nothing more is done.
  if (result == kRefusedForSafety) return result;
  const bool isCorrection = extension.starts_with(".C");
  const bool joinFollows =
      (correctionFound &&
       (extension.starts_with(".P") || extension.starts_with(".7P"))) ||
      extension == ".COR" || (isCorrection && (result == 0 || heldApplied));
  if (joinFollows) {
    run.closeInput();
    run.inputPath = stem;
    return joinParts(run, stem);
  }
  const std::string correctionExtension =
      upperCase(fromFirstDot(fileNamePart(correctionPath)));
  // A numbered correction that leaves lines missing waits for the next one.
  if (result == 1 && correctionExtension.starts_with(".C")) {
    run.facts.outcome = RunOutcome::kUploadStored;
    return kSuccess;
  }
  return result;
}

}  // namespace kolvex
