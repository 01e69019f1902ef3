// Names of the files a run writes for a while and then renames or removes.
// Each carries the id of the process that writes it ("7psave-4242.$$$"), so
// that no two runs ever share one; the run removes its own.
#ifndef KOLVEX_SERVER_WORK_FILES_H_
#define KOLVEX_SERVER_WORK_FILES_H_

#include <optional>
#include <string>
#include <string_view>

namespace kolvex {

struct RunContext;

enum class WorkFile {
  kJoin,        // the decoded file, in its target directory, until the join
                // succeeds
  kCorrection,  // a part file a correction walk writes anew, in the current
                // directory
  kStore,       // the copy of an upload being stored, in the current
                // directory
  kPathTest,    // created and removed at once to test a request's directory
  kHeld,        // a part built from held correction lines, or those lines
                // as a correction for the join, in the current directory
};

// The name of a work file of the process `pid`: "7pjoin-4242.$$$",
// "kolvex-4242.$$$" (a correction's part and the path test alike),
// "7psave-4242.$$$", "7phold-4242.$$$".
std::string workFileName(WorkFile kind, int pid);
// The same for the process of this run.
std::string workFileName(WorkFile kind, RunContext& run);

// The process id in a work-file name of any kind, in any case; none for
// any other name.
std::optional<int> workFileProcess(std::string_view name);

// True when `name` is a work-file name of any process, in any case, or one
// of the names without a process id that earlier versions used: a file of
// that name would be taken for a run's work.
bool isWorkFileName(std::string_view name);

// Removes from the current directory and from the request's directory (the
// file directory followed by titleDir) every work file of a process that no
// longer runs: the leftover of a killed run. Only under the lock, while no
// other run of the server can be working; a work file of a process that
// runs (another server sharing a directory) is left alone.
void removeLeftoverWorkFiles(RunContext& run);

}  // namespace kolvex

#endif  // KOLVEX_SERVER_WORK_FILES_H_
