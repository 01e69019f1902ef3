/*
 * Encodes the parts of a file in order, either inside next() or ahead of it on a task beside the
 * caller. With a task, makeAhead alone calls make, so source_ is read by one thread and needs no
 * lock; mutex_ guards made_ and stopping_, through which the two sides meet.
 */
#include "tools/kolvex7p/part_texts.h"

#include <utility>

#include "platform/memory_file_system.h"
#include "sevenplus/part_writer.h"

namespace kolvex::tool {

PartTexts::PartTexts(const PartPlan& plan, const FileNames& names,
                     FileTime time, File& source, ToolHost& host)
    : plan_(plan), names_(names), time_(time), source_(source) {
  // One part is written as soon as it is made.
  if (plan.partCount > 1) beside_ = host.runBeside([this] { makeAhead(); });
}

PartTexts::~PartTexts() {
  {
    // Set under the lock, so that the maker cannot test stopping_, miss the change and then sleep
    // through the notification.
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Ends the task while the members it uses still live.
  beside_.reset();
}

std::string PartTexts::next() {
  if (taken_ >= plan_.partCount) return {};
  ++taken_;
  if (!beside_) return make(taken_);
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !made_.empty(); });
  std::string text = std::move(made_.front());
  made_.pop_front();
  // The maker waits for room for a few parts at a time.
  const bool wake = made_.size() == kResumeAt;
  lock.unlock();
  if (wake) changed_.notify_all();
  return text;
}

std::string PartTexts::make(int part) {
  auto text = std::make_shared<std::string>();
  // Every line of a part is 69 characters and an LF.
  text->reserve(static_cast<size_t>(plan_.linesPerPart + 2) * 70);
  {
    File out(std::make_unique<MemoryFileHandle>(text), OpenMode::kWrite,
             Translation::kBinary, kStreamBufferSize);
    writePartText(plan_, names_, time_, part, source_, out);
    (void)out.close();  // memory takes every write
  }
  return std::move(*text);
}

void PartTexts::makeAhead() {
  for (int part = 1; part <= plan_.partCount; ++part) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (made_.size() >= kMaxAhead) {
        changed_.wait(lock, [this] {
          return stopping_ || made_.size() <= kResumeAt;
        });
      }
      if (stopping_) return;
    }
    // Encoded outside the lock, so next() can take finished parts meanwhile.
    std::string text = make(part);
    bool wake;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      made_.push_back(std::move(text));
      // next() sleeps only on an empty queue, so only the step from 0 to 1 needs a wake.
      wake = made_.size() == 1;
    }
    if (wake) changed_.notify_all();
  }
}

}  // namespace kolvex::tool
