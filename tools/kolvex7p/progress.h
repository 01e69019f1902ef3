// A progress line on standard error while the tool works through many
// parts, redrawn in place; only on a terminal, where a person watches.
#ifndef KOLVEX_TOOLS_KOLVEX7P_PROGRESS_H_
#define KOLVEX_TOOLS_KOLVEX7P_PROGRESS_H_

#include <string>
#include <string_view>

namespace kolvex {
class Console;
}

namespace kolvex::tool {

// Files of more parts than this get a progress line.
inline constexpr int kProgressMinParts = 8;

class Progress {
 public:
  // Draws nothing unless `terminal`.
  Progress(Console& console, bool terminal)
      : console_(console), terminal_(terminal) {}
  ~Progress() { clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Replaces the line with `text`.
  void show(std::string_view text);
  // Removes the line, before other output.
  void clear();

 private:
  Console& console_;
  bool terminal_;
  size_t shown_ = 0;  // characters of the line now drawn
};

}  // namespace kolvex::tool

#endif  // KOLVEX_TOOLS_KOLVEX7P_PROGRESS_H_
