// The demo: the road of one file from server A at BBSA to server B at BBSB,
// with damage on the way and a part lost, the reminder that B's sysop
// timer sends a day later, A's correction and B's join.
#ifndef BBSIM_DEMO_WORLD_H_
#define BBSIM_DEMO_WORLD_H_

#include <cstdint>
#include <ostream>
#include <string>

#include "tools/bbsim/files.h"

namespace bbsim {

// The sample file's time stamp at server A: a DOS time, so even seconds.
inline constexpr DosTime kSampleTime{2024, 5, 17, 12, 34, 56};
inline constexpr size_t kSampleSize = 30000;

struct DemoOptions {
  std::string kolvexPath;
  std::string quendelPath;
  std::string kolvexctlPath;  // the sysop's timer runs its remind
  uint64_t seed = 1;
  bool keepDirectory = false;
};

// Whether a file arrived as it was sent: the same bytes and DOS time.
struct FileComparison {
  bool same = false;
  std::string text;  // what was compared and what differs
};

// Compares the host file `original` with the file called `name` (matched
// without regard to case) in the host directory `directory`.
FileComparison compareFiles(const std::string& original,
                            const std::string& directory,
                            const std::string& name);

// Builds the demo world, runs the loop with the transcript on `out` and
// compares B's file with A's. Returns 0 when they match, else 1.
int runDemo(const DemoOptions& options, std::ostream& out);

}  // namespace bbsim

#endif  // BBSIM_DEMO_WORLD_H_
