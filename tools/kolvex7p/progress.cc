#include "tools/kolvex7p/progress.h"

#include "platform/console.h"

namespace kolvex::tool {

void Progress::show(std::string_view text) {
  if (!terminal_) return;
  std::string line = "\r";
  line += text;
  // Blanks over the rest of a longer line drawn before.
  if (text.size() < shown_) line.append(shown_ - text.size(), ' ');
  console_.write(line);
  shown_ = text.size();
}

void Progress::clear() {
  if (!terminal_ || shown_ == 0) return;
  console_.write("\r" + std::string(shown_, ' ') + "\r");
  shown_ = 0;
}

}  // namespace kolvex::tool
