// The lines of a check: what a file says, notes, warnings and the problems
// found, each "FILE:LINE: text", "FILE:LINE: note: text", "FILE:LINE:
// warning: text" or "FILE:LINE: problem: text" (without ":LINE" when no
// line is meant).
#ifndef KOLVEX_TOOLS_KOLVEXCTL_CHECK_REPORT_H_
#define KOLVEX_TOOLS_KOLVEXCTL_CHECK_REPORT_H_

#include <string>
#include <string_view>
#include <vector>

namespace kolvex::ctl {

class CheckReport {
 public:
  void value(std::string_view file, int line, std::string_view text) {
    add(file, line, "", text);
  }
  void note(std::string_view file, int line, std::string_view text) {
    add(file, line, "note: ", text);
  }
  // What the setup allows and a sysop should know of; no problem.
  void warning(std::string_view file, int line, std::string_view text) {
    add(file, line, "warning: ", text);
  }
  void problem(std::string_view file, int line, std::string_view text) {
    add(file, line, "problem: ", text);
    problems_.push_back(lines_.back());
  }

  int problemCount() const { return static_cast<int>(problems_.size()); }
  // Every line in order, each ended with "\n".
  std::string text() const {
    std::string all;
    for (const std::string& line : lines_) all += line + "\n";
    return all;
  }
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  void add(std::string_view file, int line, std::string_view kind,
           std::string_view text) {
    std::string entry(file);
    if (line > 0) entry += ":" + std::to_string(line);
    entry += ": ";
    entry += kind;
    entry += text;
    lines_.push_back(std::move(entry));
  }

  std::vector<std::string> lines_;
  std::vector<std::string> problems_;
};

}  // namespace kolvex::ctl

#endif  // KOLVEX_TOOLS_KOLVEXCTL_CHECK_REPORT_H_
