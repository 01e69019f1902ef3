/*
 * Verifies a correction file's CRC before opening it as the run's input, so a corrupted file is
 * refused before its start is read.
 */
#include "decoder/correction_file.h"

#include <string>

#include "platform/file.h"
#include "server/run_context.h"

namespace kolvex {

StatusCode openCorrection(RunContext& run, CorrectionFile* correction) {
  run.closeInput();
  std::string crcError;
  if (verifyCorrectionCrc(run.fileSystem, run.inputPath, &crcError) != 0) {
    run.errorText = run.inputPath + " Contains CRC errors\n";
    return kInternalFailure;
  }
  // The && order matters: the start is read through run.input, which needs the open to have
  // succeeded.
  const bool found =
      openFile(run.fileSystem, run.inputPath, OpenMode::kRead,
               Translation::kText, run.streamBufferSize(), &run.input)
          .ok() &&
      readCorrectionStart(*run.input, correction);
  if (!found) {
    run.errorText = "No starting line found in corr file\n";
    return kInternalFailure;
  }
  return kSuccess;
}

}  // namespace kolvex
