// Names of the files a run writes for a while and then renames or removes.
#ifndef KOLVEX_SERVER_WORK_FILES_H_
#define KOLVEX_SERVER_WORK_FILES_H_

#include <string_view>

namespace kolvex {

// Name under which a join writes the decoded file in its target directory
// until the join succeeds.
inline constexpr char kJoinWorkFile[] = "7pjoin.$$$";
// The part file a correction walk writes anew, in the current directory.
inline constexpr char kCorrectionWorkFile[] = "kolvex.$$$";
// The copy of an upload being stored, in the current directory.
inline constexpr char kStoreWorkFile[] = "7psave.$$$";
// The file the driver creates and removes to test a request's directory.
inline constexpr char kPathTestName[] = "kolvex.$$$";

// True when `name` is one of the work-file names, in any case: a file of
// that name would be overwritten by a later run.
bool isWorkFileName(std::string_view name);

}  // namespace kolvex

#endif  // KOLVEX_SERVER_WORK_FILES_H_
