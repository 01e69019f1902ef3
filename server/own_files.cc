#include "server/own_files.h"

#include <optional>
#include <string>

#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "platform/host_directory.h"
#include "server/run_context.h"

namespace kolvex {

namespace {

std::optional<HostFilePlace> locate(RunContext& run, std::string_view path) {
  return locateHostFile(run.fileSystem.hostPath(path));
}

// A directory given as a plain prefix: empty is the current directory.
std::string_view directoryOrCurrent(std::string_view prefix) {
  return prefix.empty() ? std::string_view(".") : prefix;
}

bool isSettingsOrState(RunContext& run, const HostFilePlace& place) {
  for (const char* own :
       {kConfigurationPath, kQuendelConfigurationPath, kGuessStatePath}) {
    const std::optional<HostFilePlace> file = locate(run, own);
    if (file && file->entry == place.entry) return true;
  }
  return false;
}

// The spool file, the overflow files and the lock share the spool file's
// stem in its directory.
bool isInSpoolQueue(RunContext& run, const HostFilePlace& place) {
  if (run.spoolPath.empty()) return false;
  const std::optional<HostFilePlace> directory =
      locate(run, directoryOrCurrent(directoryPart(run.spoolPath)));
  return directory && directory->entry == place.directory &&
         equalsIgnoringCase(cutAtFirstDot(place.name),
                            cutAtFirstDot(fileNamePart(run.spoolPath)));
}

bool isInStorage(RunContext& run, const HostFilePlace& place) {
  const std::optional<HostFilePlace> storage =
      locate(run, directoryOrCurrent(run.storageDirectory));
  return storage && storage->entry == place.directory;
}

}  // namespace

bool isServerOwnFile(RunContext& run, std::string_view path) {
  const std::optional<HostFilePlace> place = locate(run, path);
  if (!place) return false;
  return isSettingsOrState(run, *place) || isInSpoolQueue(run, *place) ||
         isInStorage(run, *place);
}

}  // namespace kolvex
