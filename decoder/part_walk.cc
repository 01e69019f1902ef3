// The walk over the parts: opening each part and testing its header line
// against part 1's.
#include <cstdio>
#include <memory>
#include <string>

#include "codec/line_format.h"
#include "decoder/correction_file.h"
#include "decoder/header_name.h"
#include "decoder/join_walk.h"
#include "decoder/upload_owner.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "server/run_context.h"
#include "sevenplus/part_plan.h"

namespace kolvex {

namespace {

// Part 1's long-name line, announced by a '*' in the marker field.
void readLongName(JoinWalk& walk, PartReader& part, const HeaderLine& header) {
  walk.longNameLine.clear();
  walk.report.longName.clear();
  // Both names stay empty here, so a correction walk puts no long-name line into its rewritten
  // part 1.
  if (!header.announcesLongName()) return;
  const LongNameLine line = part.readLongName(header);
  walk.longNameLine = line.text;
  // An invalid line still keeps its raw text for the rewritten part, while the report falls back
  // to the header's short name.
  walk.report.longName = line.valid ? line.name : header.fields.fileName;
}

// Takes the values of the whole walk from part 1's header.
void takePartOne(JoinWalk& walk, PartReader& part, const HeaderLine& line) {
  const PartHeader& header = line.fields;
  // isCorruptedHeader compares the headers of later parts with this copy.
  walk.reference = header;
  readLongName(walk, part, line);
  // This is only the first choice: openDecodedFile numbers the name when it is taken.
  walk.outputPath =
      walk.run.fileDirectory + walk.run.titleDir + header.fileName;
  walk.baseName = std::string(cutAtFirstDot(header.fileName));
  walk.lastLineBytes = static_cast<int16_t>(header.fileSize % kLineDataBytes);
  // A size that is an exact multiple of kLineDataBytes leaves remainder 0, which means a full last
  // line, not an empty one.
  if (walk.lastLineBytes == 0) walk.lastLineBytes = kLineDataBytes;
  walk.totalParts = header.totalParts;
  walk.report.fileName = header.fileName;
  walk.report.linesPerPart = header.linesPerPart;
  walk.report.fileSize = header.fileSize;
  walk.report.baseName = walk.baseName;
}

StatusCode fail(JoinWalk& walk, StatusCode status, std::string text) {
  walk.run.errorText = std::move(text);
  return status;
}

// Reads and tests the header of the part being walked.
StatusCode takeHeader(JoinWalk& walk, PartReader& part) {
  const std::string& name = walk.partFileName;
  HeaderLine line;
  if (!part.findHeader(&line)) {
    return fail(walk, kInternalFailure,
                "No starting line found in part " + name);
  }
  // Kept as read, because openRewrittenPart copies it to the top of the new part file.
  walk.headerLine = line.text;
  if (line.bitEightStripped()) {
    return fail(walk, kBitEightStripped, "Please resend file " + name + " ");
  }
  const PartHeader& header = line.fields;
  const bool corrupted = isCorruptedHeader(line, walk.part, walk.reference);
  const CorrectionFile* correction = walk.correction;
  // The size is the fifth scanned field, so with fewer fields there is nothing to compare. This
  // test comes before the corruption result is used, so a size mismatch gets its own message even
  // if the header is corrupted too.
  if (correction && line.fieldCount >= 5 && correction->fileSize != 0 &&
      correction->fileSize != header.fileSize) {
    return fail(walk, kInternalFailure, "Wrong number of bytes counted");
  }
  if (corrupted) {
    return fail(walk, kInternalFailure,
                "Corrupted header, Please resend " + name + "\n");
  }
  if (walk.part == 1) {
    // Must come before takePartOne, which builds the output path from this name.
    if (isUnsafeFileName(header.fileName)) {
      return fail(walk, kInternalFailure,
                  "Unsafe file name in header of " + name + "\n");
    }
    takePartOne(walk, part, line);
    // Parts 2 and on are opened under part 1's header name.
    const StatusCode owned = checkUploadOwner(walk.run, walk.baseName);
    if (owned != kSuccess) return owned;
  }
  // finishRewrittenPart puts this name, in upper case, into a bare footer. Part 10 of several gets
  // ".p0a"; a single part keeps the name it was opened under.
  walk.partName = walk.totalParts == 1
                      ? name
                      : walk.baseName + numberedSuffix(".p%02x", walk.part);
  if (header.partNumber != walk.part) {
    return fail(walk, kWrongPart,
                "The faulting part is P" + numberedSuffix("%02X", walk.part));
  }
  // walkPartLines relies on this to know where the part's data ends, so it runs only after
  // takeHeader succeeds.
  walk.lastLine = static_cast<int16_t>(lastLineOf(header));
  return kSuccess;
}

StatusCode walkPart(JoinWalk& walk, const std::string& firstPartName) {
  RunContext& run = walk.run;
  if (walk.part == 1) {
    walk.partFileName = firstPartName;
    walk.partPath = run.storageDirectory + firstPartName;
  } else {
    // The number is hexadecimal: part 17 is looked for as ".P11".
    const std::string suffix = numberedSuffix(".P%02X", walk.part);
    walk.partFileName = walk.baseName + suffix;
    walk.partPath = storedPath(walk, suffix);
  }
  std::unique_ptr<File> part;
  if (!openFile(run.fileSystem, walk.partPath, OpenMode::kRead,
                Translation::kText, run.streamBufferSize(), &part)
           .ok()) {
    return fail(walk, kInternalFailure,
                walk.part == 1 ? "Could not open " + walk.partPath + "\n"
                               : "Part " + walk.partFileName + " missing");
  }
  PartReader reader(*part, PartBounds::kStoredPart);
  StatusCode status = takeHeader(walk, reader);
  if (status == kSuccess) status = walkPartLines(walk, reader);
  // A correction walk repairs lines of the parts it reads too; the join
  // after it repairs them again (an unchanged part is not written anew), so
  // only the join's repairs count.
  if (!walk.correction) run.facts.linesRepaired += reader.repairedLines();
  (void)part->close();
  return status;
}

}  // namespace

// The format must hold exactly one int conversion; ".%.3d" with 7 gives ".007". Results over 15
// characters are cut.
std::string numberedSuffix(const char* format, int number) {
  char text[16];
  std::snprintf(text, sizeof text, format, number);
  return text;
}

// Closes the file before removing it. After a finished correction part the output is already null
// and the work file gone, so the failed removal is ignored.
void discardWork(JoinWalk& walk) {
  if (walk.output) {
    (void)walk.output->close();
    walk.output.reset();
  }
  if (!walk.workPath.empty()) (void)walk.run.fileSystem.remove(walk.workPath);
}

// Only the base name is raised to upper case; the suffix must arrive that way. Base name "file"
// with ".P02" gives "FILE.P02" in the storage directory.
std::string storedPath(const JoinWalk& walk, std::string_view suffix) {
  return walk.run.storageDirectory + upperCase(walk.baseName) +
         std::string(suffix);
}

StatusCode stopWalk(JoinWalk& walk, StatusCode status) {
  abortReport(walk.run, walk.report);
  discardWork(walk);
  return status;
}

// Part 1's header sets totalParts during the first pass, so the loop's end is known only then.
// After a successful join walk.output is still open under its work name, and finishing it is left
// to the caller.
StatusCode walkParts(JoinWalk& walk, const std::string& firstPartName) {
  for (walk.part = 1; walk.part <= walk.totalParts; ++walk.part) {
    if (walk.part > kMaxPartCount) return stopWalk(walk, kFileTooBig);
    const StatusCode status = walkPart(walk, firstPartName);
    if (status != kSuccess) return stopWalk(walk, status);
  }
  return kSuccess;
}

}  // namespace kolvex
