// bbsim: plays the BBS for Kolvex servers and runs the demo world.
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "tools/bbsim/demo_world.h"

namespace {

#ifndef BBSIM_KOLVEX
// Turns the command line into DemoOptions and hands over to runDemo(), whose result becomes the
// exit code. Paths set at build time are the defaults, and options read from left to right replace
// them. An empty kolvex path stops the program before the demo starts.
#define BBSIM_KOLVEX ""
#endif
#ifndef BBSIM_KOLVEXCTL
#define BBSIM_KOLVEXCTL ""
#endif

constexpr char kUsage[] =
    "usage: bbsim [--kolvex PATH] [--quendel PATH] [--seed N] [--keep]\n"
    "Runs the demo: server A at BBSA sends SAMPLE.BIN to server B at BBSB\n"
    "through damage and a lost part, B's reminder a day later and A's\n"
    "correction, and compares B's file with A's. Exits 0 when they match.\n"
    "  --kolvex PATH   the kolvex program (default: the one built with bbsim)\n"
    "  --quendel PATH  the quendel program (default: the one built with bbsim)\n"
    "  --kolvexctl PATH the kolvexctl program (default: the one built with\n"
    "                  bbsim)\n"
    "  --seed N        the seed of the sample file and the damage (default 1)\n"
    "  --keep          leave the world's directory for a look afterwards\n";

// Accepts decimal digits only, so a sign or a blank is refused. "407" builds up as 4, 40, 407.
// *seed is written only on success and otherwise keeps its default.
bool parseSeed(std::string_view text, uint64_t* seed) {
  if (text.empty()) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  *seed = value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bbsim::DemoOptions options;
  options.kolvexPath = BBSIM_KOLVEX;
  options.quendelPath = BBSIM_QUENDEL;
  options.kolvexctlPath = BBSIM_KOLVEXCTL;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    bool hasValue = i + 1 < argc;
    if (argument == "--kolvex" && hasValue) {
      options.kolvexPath = argv[++i];
    } else if (argument == "--kolvexctl" && hasValue) {
      options.kolvexctlPath = argv[++i];
    } else if (argument == "--quendel" && hasValue) {
      options.quendelPath = argv[++i];
    } else if (argument == "--seed" && hasValue &&
               parseSeed(argv[i + 1], &options.seed)) {
      ++i;
    } else if (argument == "--keep") {
      options.keepDirectory = true;
    } else {
      std::cout << kUsage;
      // Asking for help is a success; anything else not understood exits with 2.
      return argument == "--help" ? 0 : 2;
    }
  }
  if (options.kolvexPath.empty()) {
    std::cerr << "bbsim: no kolvex program was built; name one with --kolvex\n";
    return 2;
  }
  return bbsim::runDemo(options, std::cout);
}
