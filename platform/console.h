// Standard output and standard error of the programs. On standard output the
// only text is a usage banner and the time stamp warning; standard error
// carries the log lines of failures.
#ifndef KOLVEX_PLATFORM_CONSOLE_H_
#define KOLVEX_PLATFORM_CONSOLE_H_

#include <string>
#include <string_view>

namespace kolvex {

class Console {
 public:
  virtual ~Console() = default;
  virtual void write(std::string_view text) = 0;
};

// Writes to the process's standard output.
class StdoutConsole : public Console {
 public:
  void write(std::string_view text) override;
};

// Writes to the process's standard error.
class StderrConsole : public Console {
 public:
  void write(std::string_view text) override;
};

// Keeps everything written, for tests.
class CapturingConsole : public Console {
 public:
  void write(std::string_view text) override { text_.append(text); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace kolvex

#endif  // KOLVEX_PLATFORM_CONSOLE_H_
