/*
 * Keeps a record of who sent an upload and clears it away once the upload is joined. keepUploader
 * appends what uploaderRecordOf builds to a file named by the title's stem, so the parts of one
 * upload share one record file. Failures to write a record or the journal go to the run's log, but
 * only keepUploader hands its failure back to the caller.
 */
#include "decoder/upload_keeper.h"

#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "platform/host.h"
#include "server/envelope_address.h"
#include "server/run_context.h"
#include "server/work_files.h"

namespace kolvex {

UploaderRecord uploaderRecordOf(RunContext& run, std::string_view title) {
  UploaderRecord record;
  record.time = run.host.unixTime();
  record.storedName = upperCase(fileNamePart(title));
  record.senderCall = run.senderCall;
  copyReplyFields(run, record);
  // An address that could split an envelope line is never kept: without
  // it the uploader counts as unknown.
  if (!isUsableEnvelopeAddress(run.replyTo) ||
      !isUsableEnvelopeAddress(run.replyAt)) {
    // Both fields go even when just one is unfit, so that no half address is left: "DL1ABC" at "X
    // < FORGED" leaves both empty.
    record.replyTo.clear();
    record.replyAt.clear();
  }
  return record;
}

IoStatus keepUploader(RunContext& run, std::string_view title) {
  const std::string path = uploadFilePath(
      run.storageDirectory, uploadStem(title), kUploaderSuffix);
  const IoStatus kept =
      appendUploaderRecord(run.fileSystem, path, uploaderRecordOf(run, title));
  if (!kept.ok()) {
    run.facts.addWhy("the uploader cannot be recorded: " + kept.detail);
  }
  return kept;
}

void journalJoinedFile(RunContext& run, std::string_view headerFileName,
                       int32_t fileSize, FileTime time) {
  // The first time is the moment of the join, the last the file's own; the values are matched by
  // position, so their order must follow JoinedFile's fields.
  const JoinedFile joined{run.host.unixTime(), upperCase(headerFileName),
                          fileSize, time};
  const IoStatus noted =
      addToJoinJournal(run.fileSystem, run.storageDirectory,
                       workFileName(WorkFile::kStore, run), joined);
  if (!noted.ok()) {
    run.facts.addWhy("the join journal cannot be written: " + noted.detail);
  }
}

void forgetJoinedUpload(RunContext& run, std::string_view headerBaseName) {
  std::vector<std::string> stems = {uploadStem(headerBaseName)};
  const std::string titleStem = uploadStem(run.requestedName);
  if (titleStem != stems.front()) stems.push_back(titleStem);
  for (const std::string& stem : stems) {
    if (stem.empty()) continue;
    // A file that is not there or cannot be removed does not stop the others from going.
    for (const std::string_view suffix : {kUploaderSuffix, kHeldLinesSuffix}) {
      (void)run.fileSystem.remove(
          uploadFilePath(run.storageDirectory, stem, suffix));
    }
  }
}

}  // namespace kolvex
