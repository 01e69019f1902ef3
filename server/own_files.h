// The server's own files: its settings, its state, its spool queue and its
// storage. None of them is ever sent out as a requested file, nor written
// by a join.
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

// True when writing `path` would write one of the server's own files: it
// is one already, or it leads to nothing yet but would be one once made
// (one of the three names above in the current directory, a name of the
// spool file's stem in its directory, any name in the storage directory).
// A join never writes such a path.
bool wouldBeServerOwnFile(RunContext& run, std::string_view path);

}  // namespace kolvex

#endif  // KOLVEX_SERVER_OWN_FILES_H_
