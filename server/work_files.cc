/*
 * Builds the names of a run's temporary files from a prefix, a process id and an extension, and
 * takes such names apart again. Cleanup relies on that reverse step: it lists a directory, reads
 * the id out of each name and removes the file if the host says that process no longer runs.
 */
#include "server/work_files.h"

#include <climits>
#include <vector>

#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "platform/host.h"
#include "platform/host_directory.h"
#include "server/run_context.h"

namespace kolvex {

namespace {

constexpr std::string_view kExtension = ".$$$";
// INT_MAX, 2147483647, has ten digits. The limit also keeps the sum in workFileProcess far from
// overflowing a long long.
constexpr size_t kMaxProcessDigits = 10;

std::string_view prefixOf(WorkFile kind) {
  switch (kind) {
    case WorkFile::kJoin:
      return "7pjoin";
    case WorkFile::kStore:
      return "7psave";
    case WorkFile::kHeld:
      return "7phold";
    case WorkFile::kCorrection:
    case WorkFile::kPathTest:
      break;
  }
  return "kolvex";
}

// Must hold each prefix that prefixOf can return; a name with one missing here would not be
// recognised, and its leftovers would stay.
constexpr std::string_view kPrefixes[] = {"7pjoin", "7psave", "7phold",
                                          "kolvex"};

// Removes the leftovers of dead processes from one directory.
void removeLeftoversIn(RunContext& run, const std::string& directory) {
  std::vector<std::string> names;
  if (!listHostDirectory(run.fileSystem.hostPath(directory), &names).ok()) {
    return;
  }
  for (const std::string& name : names) {
    const std::optional<int> pid = workFileProcess(name);
    // The test for an id comes first because the others read it. Names without an id are therefore
    // kept, as are this run's own files.
    if (!pid || *pid == run.host.processId() || run.host.processRuns(*pid)) {
      continue;
    }
    (void)run.fileSystem.remove(directory + name);
  }
}

}  // namespace

std::string workFileName(WorkFile kind, int pid) {
  return std::string(prefixOf(kind)) + "-" + std::to_string(pid) +
         std::string(kExtension);
}

std::string workFileName(WorkFile kind, RunContext& run) {
  return workFileName(kind, run.host.processId());
}

std::optional<int> workFileProcess(std::string_view name) {
  const std::string lower = lowerCase(name);
  std::string_view rest = lower;
  if (!rest.ends_with(kExtension)) return std::nullopt;
  rest.remove_suffix(kExtension.size());
  for (const std::string_view prefix : kPrefixes) {
    if (!rest.starts_with(prefix)) continue;
    std::string_view digits = rest.substr(prefix.size());
    if (!digits.starts_with('-')) return std::nullopt;
    digits.remove_prefix(1);
    if (digits.empty() || digits.size() > kMaxProcessDigits) {
      return std::nullopt;
    }
    long long pid = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      pid = pid * 10 + (c - '0');
    }
    // Ten digits can still exceed an int: 2147483648 passes the length check and is refused here,
    // as is 0.
    if (pid <= 0 || pid > INT_MAX) return std::nullopt;
    return static_cast<int>(pid);
  }
  return std::nullopt;
}

bool isWorkFileName(std::string_view name) {
  if (workFileProcess(name)) return true;
  for (const std::string_view prefix : kPrefixes) {
    if (equalsIgnoringCase(name,
                           std::string(prefix) + std::string(kExtension))) {
      return true;
    }
  }
  return false;
}

void removeLeftoverWorkFiles(RunContext& run) {
  removeLeftoversIn(run, "");
  // The directory the path test proved, where a join writes its work.
  const std::string target = run.fileDirectory + run.titleDir;
  // File names are appended directly to the directory, so it must end in a separator. An empty
  // target is the current directory, already done above.
  if (!target.empty() && isSeparator(target.back())) {
    removeLeftoversIn(run, target);
  }
}

}  // namespace kolvex
