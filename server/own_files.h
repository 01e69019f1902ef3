// The server's own files: its settings, its state, its spool queue and its
// storage. None of them is ever sent out as a requested file.
#ifndef KOLVEX_SERVER_OWN_FILES_H_
#define KOLVEX_SERVER_OWN_FILES_H_

#include <string_view>

namespace kolvex {

struct RunContext;

// In the server's current directory: the settings with every user's key
// letters, Quendel's settings beside them, and the record of answers that
// did not fit (the guessing state).
inline constexpr char kConfigurationPath[] = "kolvex.cfg";
inline constexpr char kQuendelConfigurationPath[] = "QUENDEL.CFG";
inline constexpr char kGuessStatePath[] = "kolvex.gst";

// True when `path` leads, by whatever name, case or link, to one of the
// server's own files: the three above, the spool file, its overflow files
// and its lock file (every name of the spool file's stem in its
// directory), or any file of the storage directory. A path that leads to
// nothing is none of them.
bool isServerOwnFile(RunContext& run, std::string_view path);

}  // namespace kolvex

#endif  // KOLVEX_SERVER_OWN_FILES_H_
