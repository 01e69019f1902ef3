/*
 * Decides whether a run may touch an upload's stored files by holding its sender against the first
 * record kept for that upload. Records appended later do not change the owner. checkUploadOwner
 * turns the answer into a status, an error text for the user and a line for the log.
 */
#include "decoder/upload_owner.h"

#include <vector>

#include "platform/dos_path.h"
#include "server/run_context.h"
#include "server/upload_record.h"

namespace kolvex {

std::optional<std::string> uploadOwner(RunContext& run, std::string_view stem) {
  const std::string name = uploadStem(stem);
  if (name.empty()) return std::nullopt;
  std::vector<UploaderRecord> records;
  const IoStatus read = readUploaderRecords(
      run.fileSystem,
      uploadFilePath(run.storageDirectory, name, kUploaderSuffix), &records);
  if (!read.ok() || records.empty()) return std::nullopt;
  // Only this side is put in upper case; checkUploadOwner compares it with run.senderCall as it
  // stands.
  return upperCase(records.front().senderCall);
}

StatusCode checkUploadOwner(RunContext& run, std::string_view stem) {
  const std::optional<std::string> owner = uploadOwner(run, stem);
  if (!owner || *owner == run.senderCall) return kSuccess;
  run.errorText = std::string(fileNamePart(run.requestedName)) +
                  " is being uploaded by another station\n";
  run.facts.addWhy("the stored files of " + uploadStem(stem) +
                   " were sent by " + *owner + ", not by " + run.senderCall +
                   ": nothing of them is touched");
  return kRefusedForSafety;
}

}  // namespace kolvex
