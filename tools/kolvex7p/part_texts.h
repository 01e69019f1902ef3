// The texts of a file's parts, one after another, for a command that
// writes each to a file of its own. Where the host runs work beside the
// command, a few parts are encoded ahead while the command writes the ones
// before them: the encoding then costs no time beside the file system's.
#ifndef KOLVEX_TOOLS_KOLVEX7P_PART_TEXTS_H_
#define KOLVEX_TOOLS_KOLVEX7P_PART_TEXTS_H_

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dos_time.h"
#include "platform/file.h"
#include "sevenplus/part_names.h"
#include "sevenplus/part_plan.h"
#include "tools/kolvex7p/tool_host.h"

namespace kolvex::tool {

class PartTexts {
 public:
  // Parts this many ahead of the one taken are made at most; once there,
  // the making waits until no more than kResumeAt are left.
  static constexpr size_t kMaxAhead = 32;
  static constexpr size_t kResumeAt = kMaxAhead / 2;

  // `source` is read from where it stands, in order, and must be left to
  // these texts until this is gone; its errors stay on it.
  PartTexts(const PartPlan& plan, const FileNames& names, FileTime time,
            File& source, ToolHost& host);
  // Stops the parts not yet made and waits for the one being made.
  ~PartTexts();
  PartTexts(const PartTexts&) = delete;
  PartTexts& operator=(const PartTexts&) = delete;

  // The text of the next part, from part 1 to the plan's last (an empty
  // text after it).
  std::string next();

 private:
  std::string make(int part);
  // The work beside the command: every part in turn, while it is wanted.
  void makeAhead();

  const PartPlan& plan_;
  const FileNames& names_;
  FileTime time_;
  File& source_;
  int taken_ = 0;  // parts handed out by next()

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> made_;  // the parts after taken_, in order
  bool stopping_ = false;
  std::unique_ptr<BesideTask> beside_;  // null: next() makes each part
};

}  // namespace kolvex::tool

#endif  // KOLVEX_TOOLS_KOLVEX7P_PART_TEXTS_H_
