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

// A file yet to be made under one of the three names where they lie.
bool isNamedAsSettingsOrState(RunContext& run, const HostFilePlace& place) {
  for (const char* own :
       {kConfigurationPath, kQuendelConfigurationPath, kGuessStatePath}) {
    const std::optional<HostFilePlace> directory =
        locate(run, directoryOrCurrent(directoryPart(own)));
    if (directory && directory->entry == place.directory &&
        equalsIgnoringCase(place.name, fileNamePart(own))) {
      return true;
    }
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

// The directory a host path leads to, links followed.
std::optional<HostFileId> locateHostDirectory(const std::string& hostPath) {
  const std::optional<HostFilePlace> place = locateHostFile(hostPath);
  if (!place) return std::nullopt;
  return place->entry;
}

}  // namespace

bool isServerOwnFile(RunContext& run, std::string_view path) {
  const std::optional<HostFilePlace> place = locate(run, path);
  if (!place) return false;
  return isSettingsOrState(run, *place) || isInSpoolQueue(run, *place) ||
         isInStorage(run, *place);
}

bool wouldBeServerOwnFile(RunContext& run, std::string_view path) {
  if (isServerOwnFile(run, path)) return true;
  // Not there yet: judged by the directory that would hold it and the name
  // it would get there.
  const std::string host = run.fileSystem.hostPath(path);
  if (host.empty()) return false;
  const size_t slash = host.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0 ? "/"
                                             : host.substr(0, slash);
  const std::optional<HostFileId> holder = locateHostDirectory(directory);
  if (!holder) return false;
  const HostFilePlace place{
      HostFileId{}, *holder,
      slash == std::string::npos ? host : host.substr(slash + 1)};
  return isNamedAsSettingsOrState(run, place) || isInSpoolQueue(run, place) ||
         isInStorage(run, place);
}

}  // namespace kolvex
