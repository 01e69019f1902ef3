/*
 * Keeps the lines of stored corrections while an upload still lacks parts, and uses them in two
 * ways: to build a missing part once all its lines are held, and to patch the parts that are
 * stored. keepAndRebuild scans the store, appends the lines of a correction to the upload's held
 * file and then builds what it can. applyHeldLines turns the held lines into a correction text in
 * a work file and sends it through joinParts. Both take the frame of the lowest stored part that
 * shows one as the measure of which held lines fit. The held file itself stays in place here.
 */
#include "decoder/held_lines.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/line_format.h"
#include "codec/section_crc.h"
#include "decoder/joiner.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/line_input.h"
#include "server/run_context.h"
#include "server/upload_record.h"
#include "server/work_files.h"
#include "sevenplus/correction_reader.h"
#include "sevenplus/part_plan.h"
#include "sevenplus/part_reader.h"
#include "sevenplus/part_rebuild.h"

namespace kolvex {

namespace {

// Longer names are cut to this many characters when they are read from a correction line.
constexpr size_t kMaxLongName = 64;

// The part number is two upper-case hex digits, so part 10 of TEST is TEST.P0A.
std::string partPath(const RunContext& run, std::string_view stem, int part) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".P%02X", static_cast<unsigned>(part));
  return uploadFilePath(run.storageDirectory, stem, suffix);
}

// The frame a stored part shows: its header, and its footer's time stamp
// and text.
std::optional<PartFrame> readFrame(RunContext& run, const std::string& path,
                                   std::string_view stem) {
  std::unique_ptr<File> file;
  if (!openFile(run.fileSystem, path, OpenMode::kRead, Translation::kText,
                run.streamBufferSize(), &file)
           .ok()) {
    return std::nullopt;
  }
  PartReader reader(*file, PartBounds::kStoredPart);
  HeaderLine header;
  // Without a header there is no name, size or part count to build a frame from, so the part
  // counts as showing none.
  if (!reader.findHeader(&header)) return std::nullopt;
  LineBuffer line{};
  uint16_t number = 0;
  PartLine kind = PartLine::kData;
  // Skips the data lines up to the first footer. In a part that ends without one, time stays 0 and
  // the footer text stays empty, and 0 is what the rest of the code takes as no stamp.
  while ((kind = reader.nextLine(line, &number)) != PartLine::kEnd &&
         kind != PartLine::kFooter) {
  }
  FileTime time = 0;
  std::string footer;
  if (kind == PartLine::kFooter) {
    (void)takeFooterLine(line, &time);
    footer = line.data();
  }
  (void)file->close();
  return frameOf(header, footer, time, stem);
}

// The upload's parts as stored: which are there, and the frame of the
// first one that shows one.
struct StoredParts {
  // Empty when no stored part has a readable header; the upload's part count is then unknown.
  std::optional<PartFrame> frame;
  // Has room for the highest possible part number until a frame is found, and after that for the
  // frame's part count.
  std::vector<bool> present;  // by part number; [0] unused

  // An upload without a frame counts as missing parts, because nothing tells how many it should
  // have.
  bool missesParts() const {
    if (!frame) return true;
    for (int part = 1; part <= frame->partCount; ++part) {
      if (!present[part]) return true;
    }
    return false;
  }
  // The stored part nearest to `part`, the lower one first.
  int nearest(int part) const {
    // For part 5 with parts 3 and 7 stored, distance 1 tries 4 and 6, and distance 2 finds 3
    // before 7. The part itself is not tried, since callers ask about one that is missing.
    for (int distance = 1; distance < kMaxPartCount; ++distance) {
      for (const int candidate : {part - distance, part + distance}) {
        if (candidate >= 1 && candidate < static_cast<int>(present.size()) &&
            present[candidate]) {
          return candidate;
        }
      }
    }
    // 0 is no valid part number and means that no other part is stored.
    return 0;
  }
};

StoredParts scanStoredParts(RunContext& run, std::string_view stem) {
  StoredParts stored;
  stored.present.assign(kMaxPartCount + 1, false);
  // Tries every possible number, because the real count is known only once a header has been read.
  for (int part = 1; part <= kMaxPartCount; ++part) {
    const std::string path = partPath(run, stem, part);
    if (!run.fileSystem.exists(path)) continue;
    stored.present[part] = true;
    // Parts are opened only until one gives a frame; after that an existence check is enough.
    if (!stored.frame) stored.frame = readFrame(run, path, stem);
  }
  // Cuts the list to the frame's part count, so files with higher numbers are disregarded and each
  // number up to the count is a valid index.
  if (stored.frame) stored.present.resize(stored.frame->partCount + 1);
  return stored;
}

// The correction is for the file the stored parts belong to: the same
// name, size, lines per part and time stamp where both carry one.
bool fitsFrame(const HeldBatch& batch, const PartFrame& frame) {
  return heldBatchFits(batch, frame.headerName, frame.fileSize,
                       static_cast<uint16_t>(frame.linesPerPart), frame.time);
}

// Stricter than fitsFrame about the time stamp: a part that lost its footer has time 0 and does
// not match a frame that carries a stamp.
bool sameVersion(const PartFrame& a, const PartFrame& b) {
  return a.headerName == b.headerName && a.partCount == b.partCount &&
         a.fileSize == b.fileSize && a.linesPerPart == b.linesPerPart &&
         a.time == b.time;
}

// The long name of a correction line, between slashes after its fields;
// empty when it carries none.
std::string longNameOf(std::string_view correctionLine) {
  // For a line ending in " /long name.zip/" the search finds the space, the name starts two
  // characters later, and the next slash ends it. Without that closing slash the result is empty.
  const size_t open = correctionLine.find(" /");
  if (open == std::string_view::npos) return {};
  const size_t close = correctionLine.find('/', open + 2);
  if (close == std::string_view::npos) return {};
  return std::string(
      correctionLine.substr(open + 2, std::min(close - open - 2, kMaxLongName)));
}

std::string correctionLineOf(RunContext& run, const std::string& path) {
  std::unique_ptr<File> file;
  if (!openFile(run.fileSystem, path, OpenMode::kRead, Translation::kText,
                kDefaultBufferSize, &file)
           .ok()) {
    return {};
  }
  std::string line;
  while (readPlainLine(*file, &line)) {
    if (line.starts_with(kCorrectionStartPrefix)) break;
    // Keeps a line that did not match from being returned as the result when the file ends without
    // a correction line.
    line.clear();
  }
  (void)file->close();
  return line;
}

// The checked lines of the stored correction at `path`; none when its
// section CRC does not fit.
std::optional<HeldBatch> readCorrectionLines(RunContext& run,
                                             const std::string& path) {
  std::string crcError;
  // The CRC is checked over the whole file before any line is taken from it, so a damaged
  // correction adds nothing to the held file.
  if (verifyCorrectionCrc(run.fileSystem, path, &crcError) != 0) {
    return std::nullopt;
  }
  std::unique_ptr<File> file;
  if (!openFile(run.fileSystem, path, OpenMode::kRead, Translation::kText,
                run.streamBufferSize(), &file)
           .ok()) {
    return std::nullopt;
  }
  CorrectionFile correction;
  if (!readCorrectionStart(*file, &correction)) return std::nullopt;
  HeldBatch batch;
  // Upper case gives the batches one spelling of the name, however the sender wrote it.
  batch.fileName = upperCase(correction.name);
  batch.fileSize = correction.fileSize;
  batch.linesPerPart = correction.linesPerPart;
  batch.time = correction.sourceTime;
  CorrectedLine corrected;
  while (readCorrectedLine(*file, correction, &corrected)) {
    // Skips a line that is unreadable or out of range and goes on with the next one. With 10 lines
    // per part the numbers 0 to 9 pass and 10 does not; a count of 0 sets no limit beyond
    // kMaxLinesPerPart.
    if (!corrected.good || corrected.part < 1 ||
        corrected.part > kMaxPartCount || corrected.line < 0 ||
        corrected.line >= kMaxLinesPerPart ||
        (batch.linesPerPart != 0 && corrected.line >= batch.linesPerPart)) {
      continue;
    }
    // A good line may carry a damaged check character; the encoder's line
    // has the right one.
    writeLineCheck(corrected.text.data());
    // Copies exactly kLineLength characters, so no line ending gets into the held text.
    batch.lines.push_back(
        {corrected.part, corrected.line,
         std::string(corrected.text.data(), kLineLength)});
  }
  (void)file->close();
  // Opens the file a second time, because the pass above has already read beyond the correction
  // line that carries the long name.
  batch.longName = longNameOf(correctionLineOf(run, path));
  return batch;
}

// Appends the usable lines of the uploaded correction to the held file. A failure is noted in the
// run's facts and does not stop the upload.
void keepCorrection(RunContext& run, std::string_view title,
                    const StoredParts& stored) {
  const std::string stem = uploadStem(title);
  const std::string path =
      run.storageDirectory + upperCase(fileNamePart(title));
  std::optional<HeldBatch> batch = readCorrectionLines(run, path);
  if (!batch || batch->lines.empty()) return;
  // While no stored part shows a frame there is nothing to compare with, and the batch is kept
  // unchecked. indexHeldLines compares it again once there is a frame, so lines of another version
  // are still left out then.
  if (stored.frame && !fitsFrame(*batch, *stored.frame)) {
    run.facts.addWhy("the correction is for another version of the file; "
                     "its lines are not kept");
    return;
  }
  const IoStatus kept = appendHeldBatch(
      run.fileSystem,
      uploadFilePath(run.storageDirectory, stem, kHeldLinesSuffix), *batch);
  if (!kept.ok()) {
    run.facts.addWhy("the correction's lines cannot be kept: " + kept.detail);
  }
}

// The held lines that fit the frame, by part and line; the first of each.
struct HeldIndex {
  // Ordered maps: rebuildParts and heldCorrectionText both depend on walking the parts and lines
  // in ascending order.
  std::map<int, std::map<int, std::string>> lines;
  // Taken from the first fitting batch that carries one.
  std::string longName;
};

// Gathers the usable lines from all batches in the held file. If that file cannot be read the
// index stays empty, which callers treat as nothing held.
HeldIndex indexHeldLines(RunContext& run, std::string_view stem,
                         const PartFrame& frame) {
  HeldIndex index;
  std::vector<HeldBatch> batches;
  if (!readHeldBatches(run.fileSystem,
                       uploadFilePath(run.storageDirectory, stem,
                                      kHeldLinesSuffix),
                       &batches)
           .ok()) {
    return index;
  }
  for (HeldBatch& batch : batches) {
    if (!fitsFrame(batch, frame)) continue;
    if (index.longName.empty()) index.longName = batch.longName;
    for (HeldLine& line : batch.lines) {
      if (line.part > frame.partCount ||
          line.line >= linesOfPart(frame, line.part)) {
        continue;
      }
      // emplace leaves an existing entry alone, so a line sent twice keeps the text that arrived
      // first.
      index.lines[line.part].emplace(line.line, std::move(line.text));
    }
  }
  return index;
}

// Writes `text` as the part file `target` through the work file, durably;
// the part is missing, so nothing is replaced.
bool storeBuiltPart(RunContext& run, const std::string& text,
                    const std::string& target) {
  const std::string work = workFileName(WorkFile::kHeld, run);
  std::unique_ptr<File> file;
  IoStatus status = openFile(run.fileSystem, work, OpenMode::kWrite,
                             Translation::kText, kDefaultBufferSize, &file);
  if (status.ok()) {
    file->write(text);
    // The data is synced before the rename below, so that the part's name does not come to stand
    // for text that has not reached the disk.
    const bool synced = file->sync();
    status = file->close();
    // A close that succeeds would otherwise hide the failed sync, and the part would be renamed
    // into place.
    if (!synced) status = file->lastError();
  }
  if (status.ok()) status = run.fileSystem.rename(work, target);
  // Makes the new directory entry durable too; the rename alone does not promise that after a
  // power loss.
  if (status.ok()) status = run.fileSystem.syncDirectory(target);
  if (!status.ok()) {
    (void)run.fileSystem.remove(work);
    run.facts.addWhy("a part built from corrections cannot be stored: " +
                     status.detail);
    return false;
  }
  return true;
}

// Needs stored.frame to be set. Returns how many parts were written; a part that cannot be built
// or stored is passed over and the others are still tried.
int rebuildParts(RunContext& run, std::string_view stem,
                 const StoredParts& stored) {
  const PartFrame& frame = *stored.frame;
  const HeldIndex index = indexHeldLines(run, stem, frame);
  int built = 0;
  for (int part = 1; part <= frame.partCount; ++part) {
    if (stored.present[part]) continue;
    const auto held = index.lines.find(part);
    const int count = linesOfPart(frame, part);
    // The held numbers are distinct and lie between 0 and count - 1, so an equal number of them
    // means that no line is missing.
    if (held == index.lines.end() ||
        static_cast<int>(held->second.size()) != count) {
      continue;
    }
    std::vector<std::string_view> lines;
    // The map yields the lines in order of number. The views point into index, which has to
    // outlive the call to rebuildPartText.
    for (const auto& [number, text] : held->second) lines.push_back(text);
    // The nearest stored part tells the fields, when it is of the version
    // the held lines fit.
    std::optional<PartFrame> nearest =
        readFrame(run, partPath(run, stem, stored.nearest(part)), stem);
    const PartFrame& fields = nearest && sameVersion(*nearest, frame)
                                  ? *nearest
                                  : frame;
    const std::string text =
        rebuildPartText(fields, part, lines, index.longName);
    if (text.empty() || !storeBuiltPart(run, text, partPath(run, stem, part))) {
      continue;
    }
    // The new part is not entered in stored, so the fields of later parts still come from parts
    // that were there before.
    ++built;
  }
  return built;
}

// Looks from the first dot on, in either case, so TEST.COR, test.c01 and TEST.CORX all count as
// corrections and TEST.P01 does not.
bool isCorrectionTitle(std::string_view title) {
  return upperCase(fromFirstDot(fileNamePart(title))).starts_with(".C");
}

// The held lines that fit the stored parts as one correction text.
std::string heldCorrectionText(const PartFrame& frame,
                               const HeldIndex& index) {
  char line[96];
  // For TEST.ZIP with 1543 bytes and 10 lines per part this gives "7PLUS correction: TEST.ZIP 1543
  // 00A".
  std::snprintf(line, sizeof line, "7PLUS correction: %s %ld %03X",
                upperCase(frame.headerName).c_str(),
                static_cast<long>(frame.fileSize),
                static_cast<unsigned>(frame.linesPerPart));
  std::string text = line;
  // Time 0 means that no stamp is known, so the field is left out instead of naming a false time.
  if (frame.time != 0) {
    std::snprintf(line, sizeof line, " [%lX]",
                  static_cast<unsigned long>(frame.time));
    text += line;
  }
  text += '\n';
  // A part gets into the index together with its first line, so no part heading is written without
  // lines under it.
  for (const auto& [part, lines] : index.lines) {
    std::snprintf(line, sizeof line, " P%02x:\n", static_cast<unsigned>(part));
    text += line;
    for (const auto& [number, data] : lines) {
      std::snprintf(line, sizeof line, " L%03X:\n",
                    static_cast<unsigned>(number));
      text += line;
      text += data;
      text += '\n';
    }
  }
  // Closes the section; applyHeldLines passes this same line to sectionCrc as the end of what the
  // CRC covers.
  text += " P00:\n";
  return text;
}

}  // namespace

// Returns the number of parts built, and 0 wherever there is nothing to do.
int keepAndRebuild(RunContext& run, std::string_view title) {
  const std::string stem = uploadStem(title);
  if (stem.empty()) return 0;
  // Held until the function returns, so the scan, the append to the held file and the building of
  // parts all happen under one hold.
  const std::unique_ptr<DirectoryHold> hold =
      run.fileSystem.holdDirectory(run.storageDirectory);
  // An upload stored as .7PL consists of a single part and has no numbered parts to build.
  if (run.fileSystem.exists(
          uploadFilePath(run.storageDirectory, stem, ".7PL"))) {
    return 0;
  }
  const std::string held =
      uploadFilePath(run.storageDirectory, stem, kHeldLinesSuffix);
  const bool correction = isCorrectionTitle(title);
  // A part of an upload that holds no lines costs only these lookups.
  if (!correction && !run.fileSystem.exists(held)) return 0;
  const StoredParts stored = scanStoredParts(run, stem);
  if (!stored.missesParts()) return 0;
  if (correction) keepCorrection(run, title, stored);
  // Without a frame the lines just kept have to wait, as the size of the parts is unknown. The
  // held file is looked up again because keepCorrection may have created it a moment ago.
  if (!stored.frame || !run.fileSystem.exists(held)) return 0;
  return rebuildParts(run, stem, stored);
}

// Returns false only when the upload has no held file. True does not promise that a line was
// applied: it is also the result when no line fits or the work file cannot be written.
bool applyHeldLines(RunContext& run, std::string_view stem) {
  const std::string held =
      uploadFilePath(run.storageDirectory, uploadStem(stem), kHeldLinesSuffix);
  if (!run.fileSystem.exists(held)) return false;
  const StoredParts stored = scanStoredParts(run, uploadStem(stem));
  if (!stored.frame) return true;
  const HeldIndex index = indexHeldLines(run, uploadStem(stem), *stored.frame);
  if (index.lines.empty()) return true;

  // The run has a single input stream, which is opened on the work file further down.
  run.closeInput();
  const std::string work = workFileName(WorkFile::kHeld, run);
  std::unique_ptr<File> file;
  IoStatus status = openFile(run.fileSystem, work, OpenMode::kWrite,
                             Translation::kText, kDefaultBufferSize, &file);
  if (status.ok()) {
    file->write(heldCorrectionText(*stored.frame, index));
    status = file->close();
  }
  std::string crcError;
  // Appends the CRC line to the finished text. This has to come before the walk, since a
  // correction's section CRC is checked when it is opened.
  if (!status.ok() ||
      sectionCrc(run.fileSystem, work, "7P", " P00:\n", kSectionAppend, 0,
                 &crcError) != 0) {
    run.facts.addWhy("the held correction lines cannot be applied: " +
                     (status.ok() ? crcError : status.detail));
    (void)run.fileSystem.remove(work);
    return true;
  }
  // A correction walk over the stored parts, with the held lines as its
  // correction file; it reads the file named by inputPath.
  run.inputPath = work;
  (void)openFile(run.fileSystem, work, OpenMode::kRead, Translation::kText,
                 run.streamBufferSize(), &run.input);
  // The walk may set an error text of its own. Its result is ignored here, so the caller's text is
  // put back afterwards.
  const std::string errorText = run.errorText;
  (void)joinParts(run, uploadStem(stem) + ".COR");
  run.errorText = errorText;
  // Closes the stream on the work file before that file is removed.
  run.closeInput();
  (void)run.fileSystem.remove(work);
  return true;
}

}  // namespace kolvex
