// The data lines of one part: testing and repairing them, finding the
// missing ones, and writing them out, decoded in a join or as text in a
// correction walk.
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "codec/line_format.h"
#include "decoder/correction_file.h"
#include "decoder/join_walk.h"
#include "platform/dos_path.h"
#include "platform/dos_time.h"
#include "platform/file.h"
#include "platform/host.h"
#include "server/own_files.h"
#include "server/run_context.h"
#include "server/work_files.h"
#include "sevenplus/correction_reader.h"
#include "sevenplus/part_reader.h"

namespace kolvex {

namespace {

// The highest n of a numbered name .nnn whose status -(24 + n) fits 16 bits.
constexpr int kMaxRenameCount = INT16_MAX - kRenamedBase;

StatusCode writeFailure(JoinWalk& walk) {
  walk.run.errorText.clear();
  return kWriteError;
}

constexpr int64_t kFutureAllowance = 2 * 24 * 60 * 60;  // seconds

// The latest time stamp that the server's clock makes believable.
FileTime latestBelievableTime(const JoinWalk& walk) {
  return fileTimeFromHostTime(
      static_cast<std::time_t>(walk.run.host.fileClockTime() + kFutureAllowance));
}

bool existingIsFromTheFuture(const JoinWalk& walk) {
  return walk.existingTime > latestBelievableTime(walk);
}

// Every footer's time stamp is read, so that parts of another version of
// the file are found; the first one dates the decoded file.
void takeFooter(JoinWalk& walk, LineBuffer& line) {
  const bool stamped = takeFooterLine(line, &walk.partTime);
  if (stamped && walk.footerTime == 0) {
    walk.footerTime = walk.partTime;
    if (walk.renameCount > 0 && uploadIsNotNewer(walk)) {
      walk.run.errorText = "Newer or same file exist\n";
    }
  }
  walk.footerLine = line.data();
}

// Stored parts and corrections outlast a join: a part asked for twice, or a
// correction that came after the join it was meant for, stays behind and
// would be taken for part of a newer file of the same name and size. Their
// time stamps tell them apart.
StatusCode checkVersion(JoinWalk& walk) {
  if (walk.partTime == 0) return kSuccess;
  if (walk.correction && walk.correction->sourceTime != 0 &&
      walk.correction->sourceTime != walk.partTime) {
    walk.run.errorText =
        walk.run.inputPath + " is for another version of the file\n";
    return kInternalFailure;
  }
  if (walk.footerTime != walk.partTime) {
    walk.run.errorText = "Parts of " + upperCase(walk.reference.fileName) +
                         " are from different versions of the file, Please "
                         "resend it\n";
    return kInternalFailure;
  }
  return kSuccess;
}

void takeMissingLines(JoinWalk& walk, int first, int last) {
  if (!walk.correction) {
    walk.run.facts.linesMissing += last - first + 1;
    reportMissing(walk.run, walk.report, walk.part, first, last);
    return;
  }
  for (int line = first; line <= last; ++line) {
    switch (lookUpCorrection(*walk.run.input, *walk.correction, walk.part, line,
                             *walk.output)) {
      case CorrectionLookup::kAbsent:
        walk.correctionIncomplete = true;
        break;
      case CorrectionLookup::kCorrected:
        ++walk.correctedCount;
        break;
      case CorrectionLookup::kUnchecked:
        break;
    }
  }
}

void takeGoodLine(JoinWalk& walk, const LineBuffer& line, int lineNumber) {
  if (walk.correction) {
    writeTextLine(*walk.output, line.data());
    return;
  }
  // Once a line is missing the decoded file is not kept, so nothing more
  // is decoded.
  if (walk.report.reportStarted) return;
  const bool lastOfFile =
      lineNumber == walk.lastLine && walk.part == walk.totalParts;
  decodeLine(line.data(), lastOfFile ? walk.lastLineBytes : kLineDataBytes,
             *walk.output);
}

// What the walk does with each line of a part.
struct LineTaker {
  JoinWalk& walk;

  void badLine() {
    if (walk.badLineCount < INT16_MAX) ++walk.badLineCount;
  }
  void missingLines(int first, int last) {
    takeMissingLines(walk, first, last);
  }
  void goodLine(const LineBuffer& line, int lineNumber) {
    takeGoodLine(walk, line, lineNumber);
  }
  void footer(LineBuffer& line) { takeFooter(walk, line); }
};

void walkDataLines(JoinWalk& walk, PartReader& part) {
  walk.correctedCount = 0;
  walk.footerLine.clear();
  beginPartList(walk.report);
  LineTaker taker{walk};
  (void)kolvex::walkDataLines(part, walk.lastLine, taker);
  if (!walk.correction) endPartList(walk.run, walk.report);
}

// A title's directory can lead a join anywhere a level-1 user reaches: the
// decoded file may neither replace nor add one of the server's own files,
// under its name or the numbered one. Refused as a header name out of
// place is, before anything is written.
StatusCode refuseServerOwnFile(JoinWalk& walk, const std::string& path) {
  walk.run.facts.addWhy("the decoded file would be one of the server's own "
                        "files: " + path);
  walk.run.errorText =
      "Unsafe file name in header of " + walk.partFileName + "\n";
  return kInternalFailure;
}

// At the first part of a join: the decoded file's name, numbered when the
// name is taken, and its work file in the same directory.
StatusCode openDecodedFile(JoinWalk& walk) {
  RunContext& run = walk.run;
  FileSystem& fs = run.fileSystem;
  if (wouldBeServerOwnFile(run, walk.outputPath)) {
    return refuseServerOwnFile(walk, walk.outputPath);
  }
  if (fs.exists(walk.outputPath)) {
    std::unique_ptr<File> existing;
    walk.existingTime = 0;
    if (openFile(fs, walk.outputPath, OpenMode::kRead, Translation::kBinary, 1,
                 &existing)
            .ok()) {
      walk.existingTime = getFileTime(*existing, run.console);
      (void)existing->close();
    }
    walk.existingPath = walk.outputPath;
    const std::string stem = withoutExtension(walk.existingPath);
    int n = 1;
    while (fs.exists(stem + numberedSuffix(".%.3d", n))) {
      if (++n > kMaxRenameCount) return writeFailure(walk);
    }
    walk.outputPath = stem + numberedSuffix(".%.3d", n);
    walk.renameCount = static_cast<int16_t>(n);
    if (wouldBeServerOwnFile(run, walk.outputPath)) {
      return refuseServerOwnFile(walk, walk.outputPath);
    }
  }
  walk.workPath = std::string(directoryPart(walk.outputPath)) +
                  workFileName(WorkFile::kJoin, walk.run);
  const IoStatus opened =
      openFile(fs, walk.workPath, OpenMode::kWrite, Translation::kBinary,
               run.streamBufferSize(), &walk.output);
  if (!opened.ok()) {
    run.facts.addWhy("the joined file cannot be created: " + opened.detail);
    return writeFailure(walk);
  }
  return kSuccess;
}

// A correction walk writes each part anew, beginning with its header line
// and, in part 1, its long-name line.
StatusCode openRewrittenPart(JoinWalk& walk) {
  walk.workPath = workFileName(WorkFile::kCorrection, walk.run);
  const IoStatus opened =
      openFile(walk.run.fileSystem, walk.workPath, OpenMode::kWrite,
               Translation::kText, walk.run.streamBufferSize(), &walk.output);
  if (!opened.ok()) {
    walk.run.facts.addWhy("a part cannot be written anew: " + opened.detail);
    return writeFailure(walk);
  }
  writeTextLine(*walk.output, walk.headerLine.c_str());
  if (walk.part == 1 && !walk.longNameLine.empty()) {
    writeTextLine(*walk.output, walk.longNameLine.c_str());
  }
  return kSuccess;
}

// Ends a rewritten part with its own footer (the bare one when it had
// none) and puts it in the part file's place when anything changed; the
// part file is replaced in one step, never deleted first.
StatusCode finishRewrittenPart(JoinWalk& walk) {
  RunContext& run = walk.run;
  File& output = *walk.output;
  if (walk.footerLine.empty()) {
    output.print(" stop_7+. (%s)\n", upperCase(walk.partName).c_str());
  } else {
    writeTextLine(output, walk.footerLine.c_str());
  }
  const bool changed = walk.correctedCount > 0 || walk.badLineCount > 0;
  const bool synced = !changed || output.sync();
  const IoStatus closed = output.close();
  const IoStatus failure = !synced ? output.lastError() : closed;
  walk.output.reset();
  if (!synced || !closed.ok()) {
    run.facts.addWhy("a part cannot be written anew: " + failure.detail);
    return writeFailure(walk);
  }
  if (!changed) {
    (void)run.fileSystem.remove(walk.workPath);
    return kSuccess;
  }
  // The correction file, the other copy of the lines put in, is removed
  // only after this part's new entry is durable.
  IoStatus replaced = run.fileSystem.replace(walk.workPath, walk.partPath);
  if (replaced.ok()) replaced = run.fileSystem.syncDirectory(walk.partPath);
  if (!replaced.ok()) {
    run.facts.addWhy("a corrected part cannot be put in place: " +
                     replaced.detail);
    return writeFailure(walk);
  }
  return kSuccess;
}

// Every few parts the decoded bytes written so far start on their way to
// the disk while the join goes on, so that the sync at its end is short.
void writeBackDecoded(JoinWalk& walk) {
  constexpr int64_t kWriteBackStep = 1 << 20;
  File& output = *walk.output;
  const int64_t written = output.tell();
  if (written - walk.writtenBack < kWriteBackStep || !output.flush()) return;
  (void)output.handle().startWriteBack(walk.writtenBack,
                                       written - walk.writtenBack);
  walk.writtenBack = written;
}

}  // namespace

bool uploadIsFromTheFuture(const JoinWalk& walk) {
  return walk.footerTime > latestBelievableTime(walk);
}

bool uploadIsNewer(const JoinWalk& walk) {
  if (uploadIsFromTheFuture(walk)) return false;
  if (existingIsFromTheFuture(walk)) return true;
  return walk.existingTime != 0 && walk.existingTime < walk.footerTime;
}

bool uploadIsNotNewer(const JoinWalk& walk) {
  if (uploadIsFromTheFuture(walk)) return true;
  if (existingIsFromTheFuture(walk)) return false;
  return walk.existingTime >= walk.footerTime;
}

StatusCode walkPartLines(JoinWalk& walk, PartReader& part) {
  StatusCode status = kSuccess;
  if (walk.correction) {
    status = openRewrittenPart(walk);
  } else if (walk.part == 1) {
    status = openDecodedFile(walk);
  }
  if (status != kSuccess) return status;
  walk.partTime = 0;
  walkDataLines(walk, part);
  status = checkVersion(walk);
  if (status != kSuccess) return status;
  if (walk.correction) return finishRewrittenPart(walk);
  // A write error matters only while the decoded file is still to be kept.
  if (walk.report.reportStarted) return kSuccess;
  if (walk.output->hasError()) {
    walk.run.facts.addWhy("the joined file cannot be written: " +
                          walk.output->lastError().detail);
    return writeFailure(walk);
  }
  writeBackDecoded(walk);
  return kSuccess;
}

}  // namespace kolvex
