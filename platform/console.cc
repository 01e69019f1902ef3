/*
 * Hands text to stdio by length and flushes each write, so it is out before the call returns.
 */
#include "platform/console.h"

#include <cstdio>

namespace kolvex {

void StdoutConsole::write(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void StderrConsole::write(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace kolvex
