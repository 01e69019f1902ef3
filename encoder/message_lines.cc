/*
 * Provides the steps around a message's content: testing the destination, opening the source,
 * writing the head and closing with "/EX". writeCorrection runs the two checks before it begins a
 * message, so a refusal leaves no text in the spool. Refusals put their reply in run.errorText.
 */
#include "encoder/message_lines.h"

#include <limits>

#include "server/own_files.h"
#include "server/run_context.h"
#include "server/spool.h"

namespace kolvex {

// Write results aren't looked at here; an error stays on the stream until endMessage asks for it.
void writeMessageHead(RunContext& run, std::string_view title,
                      std::string_view fileName) {
  writeEnvelope(run);
  File& spool = *run.spool;
  spool.write("7+ File: ");
  spool.write(title);
  spool.write("\n\nDestination: ");
  spool.write(run.titleDir);
  spool.write(fileName);
  spool.write("\n7PFrom: ");
  spool.write(run.serverName);
  spool.putChar('@');
  spool.write(run.ownBbs);
  spool.putChar('\n');
  if (!run.passText.empty()) {
    spool.write("Pass: ");
    spool.write(run.passText);
    spool.putChar('\n');
  }
}

StatusCode checkDestinationIsOneWord(RunContext& run) {
  if (!run.destination) return kSuccess;
  const std::string& destination = *run.destination;
  // A tab splits the words of a title or header line as a blank does.
  const size_t lastOther = destination.find_last_not_of(" \t");
  // Only a blank before the last other character counts. In "\\PUB\\NEW.ZIP  " that character is
  // at 11 and the first blank at 12, which passes; without a blank, npos is larger too.
  const size_t firstBlank = destination.find_first_of(" \t");
  if (lastOther == std::string::npos || firstBlank > lastOther) {
    return kSuccess;
  }
  run.errorText = "Destination " + destination + " holds a blank\n";
  return kSettingRefused;
}

StatusCode endMessage(RunContext& run) {
  run.spool->write("/EX\n");
  ++run.spoolMessageCount;
  // The flush brings out errors of buffered writes, and hasError those of earlier ones.
  if (!run.spool->flush() || run.spool->hasError()) return kWriteError;
  return kSuccess;
}

StatusCode openSource(RunContext& run, std::string_view path, size_t bufferSize,
                      SourceFile* source) {
  // The server's settings, state, queue and storage are answered as a
  // missing file is, so a request learns nothing of them.
  if (isServerOwnFile(run, path)) {
    // The log gets the real reason, while the reply matches that for a missing file.
    run.facts.addWhy(std::string(path) +
                     " is one of the server's own files, never sent");
    run.errorText = std::string(path) + " Does not exist\n";
    return kFileNotFound;
  }
  IoStatus opened =
      openFile(run.fileSystem, path, OpenMode::kRead, Translation::kBinary,
               bufferSize, &source->file);
  if (!opened.ok()) {
    run.errorText = std::string(path) + " Does not exist\n";
    return kFileNotFound;
  }
  source->time = getFileTime(*source->file, run.console);
  const int64_t size = source->file->size();
  if (size < 0) {
    run.errorText = std::string(path) + " Does not exist\n";
    return kFileNotFound;
  }
  // Sizes are kept in 32 bits, so 2147483647 bytes is the largest file taken.
  if (size > std::numeric_limits<int32_t>::max()) return kFileTooBig;
  source->size = static_cast<int32_t>(size);
  return kSuccess;
}

}  // namespace kolvex
