#include "encoder/part_encoder.h"

#include <string>

#include "encoder/correction_writer.h"
#include "encoder/message_lines.h"
#include "platform/dos_path.h"
#include "server/run_context.h"
#include "server/spool.h"
#include "sevenplus/part_names.h"
#include "sevenplus/part_plan.h"
#include "sevenplus/part_writer.h"

namespace kolvex {

namespace {

// What every part of one file is written from.
struct Encoding {
  SourceFile source;
  FileNames names;
  PartPlan plan;
};

// The request itself: a file a receiver can store and one that holds data.
StatusCode checkRequest(RunContext& run, std::string_view path,
                        const SourceFile& source) {
  if (!isDosFileName(fileNamePart(path))) {
    run.errorText = std::string(path) + " is not a DOS 8.3 file name\n";
    return kSettingRefused;
  }
  if (source.size == 0) {
    run.errorText = std::string(path) + " is empty, nothing to send\n";
    return kSettingRefused;
  }
  return kSuccess;
}

// Narrows run.partSize to the file and counts its parts.
StatusCode planFileParts(RunContext& run, int32_t fileSize, PartPlan* plan) {
  const PlanStatus status = planParts(run.partSize, fileSize, plan);
  if (status == PlanStatus::kNoParts) {
    run.errorText = "Part size setting gives no parts\n";
    return kInternalFailure;
  }
  run.partSize = plan->partSize;
  return status == PlanStatus::kTooManyParts ? kFileTooBig : kSuccess;
}

// A destination can make a header name or footer text longer than its
// field; such a file is refused before anything is written.
StatusCode checkNamesFit(RunContext& run, const Encoding& encoding) {
  if (!namesFit(encoding.names, encoding.plan, encoding.source.time)) {
    run.errorText =
        "Destination " + run.destination.value_or("") + " is too long\n";
    return kSettingRefused;
  }
  return kSuccess;
}

// Appends the message of part `part` to the spool file. A write error shows
// at the latest when the message is flushed at its end.
StatusCode writePartMessage(RunContext& run, Encoding& encoding, int part) {
  const int partCount = encoding.plan.partCount;
  const PartText name = partName(encoding.names, part, partCount);
  writeMessageHead(run, messageTitle(encoding.names, part, partCount).view(),
                   name.view());
  run.partSize = partBytes(encoding.plan, part);
  // Nothing needs the spool file's size here. Under the run lock nothing
  // else can have taken the file meanwhile, so the stream stays open;
  // without it the file is opened anew, as it always was.
  int32_t spoolSize = 0;
  const IoStatus reopened =
      run.holdsRunLock ? IoStatus::success() : reopenSpool(run, &spoolSize);
  if (!reopened.ok()) {
    run.facts.addWhy("a message cannot be written to the spool file: " +
                     reopened.detail);
    return kWriteError;
  }

  writePartText(encoding.plan, encoding.names, encoding.source.time, part,
                *encoding.source.file, *run.spool);
  return endMessage(run);
}

}  // namespace

bool isErrorReportPath(std::string_view path) {
  const std::string_view extension = fromLastDot(path);
  return extension.size() >= 4 &&
         equalsIgnoringCase(extension.substr(0, 4), ".err");
}

StatusCode encodeFile(RunContext& run, std::string_view path) {
  if (isErrorReportPath(path)) return writeCorrection(run, path);
  Encoding encoding;
  StatusCode status =
      openSource(run, path, run.streamBufferSize(), &encoding.source);
  if (status == kSuccess) status = checkRequest(run, path, encoding.source);
  if (status == kSuccess) {
    status = planFileParts(run, encoding.source.size, &encoding.plan);
  }
  if (status != kSuccess) return status;
  run.facts.bytes = encoding.source.size;
  encoding.names = fileNames(path, run.destination);
  status = checkDestinationIsOneWord(run);
  if (status == kSuccess) status = checkNamesFit(run, encoding);
  for (int part = 1; status == kSuccess && part <= encoding.plan.partCount;
       ++part) {
    status = appendMessage(
        run, [&] { return writePartMessage(run, encoding, part); });
    if (status == kSuccess) run.facts.parts = part;
    // A read error would pass for the end of the file and cut it short.
    if (status == kSuccess && encoding.source.file->hasError()) {
      run.errorText = std::string(path) + " could not be read\n";
      status = kInternalFailure;
    }
  }
  return status;
}

}  // namespace kolvex
