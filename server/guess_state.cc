/*
 * Counts unfitting answers per call and turns them into a timed lock. State comes in through
 * readGuessState, is asked with lockedUntil, changed by noteUnfittingAnswer or forgetCall, and
 * goes back through writeGuessState. The functions share nothing but the vector the caller holds,
 * so a change that is not written back is lost. Calls are compared byte for byte, so callers pass
 * them in upper case, as parseGuessState stores them.
 */
#include "server/guess_state.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

#include "platform/dos_path.h"
#include "platform/file.h"

namespace kolvex {

namespace {

// Reading stops at this many bytes; a line cut there has no line end and is dropped like a torn
// one.
constexpr size_t kMaxStateBytes = 1 << 20;

// Takes digits alone, so a sign fails. At most 18 digits keep the number below 10^18, which
// int64_t holds without overflow. *value stays untouched on failure.
bool parseNumberField(std::string_view text, int64_t* value) {
  if (text.empty() || text.size() > 18) return false;
  int64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  *value = number;
  return true;
}

// The fields are views into `line`, valid as long as its text is. Several blanks in a row make no
// empty field.
std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (at < line.size()) {
    const size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) fields.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return fields;
}

// Both ends are exclusive: an unlocked entry with first 1000 is live at 87399 and over at 87400.
bool isLive(const GuessEntry& entry, int64_t now) {
  return now < entry.first + kGuessWindowSeconds || now < entry.lockedUntil;
}

}  // namespace

std::vector<GuessEntry> parseGuessState(std::string_view text) {
  std::vector<GuessEntry> entries;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view()
                                         : text.substr(end + 1);
    // A line a crash cut short has no line end: it is passed over.
    if (end == std::string_view::npos) break;
    const std::vector<std::string_view> fields = fieldsOf(line);
    GuessEntry entry;
    int64_t count = 0;
    // The bound on count makes the cast to int below safe and keeps noteUnfittingAnswer's test for
    // equality with the limit reachable.
    if (fields.size() != 4 || !parseNumberField(fields[1], &entry.first) ||
        !parseNumberField(fields[2], &count) ||
        !parseNumberField(fields[3], &entry.lockedUntil) ||
        count > kUnfittingAnswerLimit) {
      continue;
    }
    entry.call = upperCase(fields[0]);
    entry.count = static_cast<int>(count);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string formatGuessState(const std::vector<GuessEntry>& entries) {
  std::string text;
  for (const GuessEntry& entry : entries) {
    text += entry.call + " " + std::to_string(entry.first) + " " +
            std::to_string(entry.count) + " " +
            std::to_string(entry.lockedUntil) + "\n";
  }
  return text;
}

IoStatus readGuessState(FileSystem& fileSystem, std::string_view path,
                        std::vector<GuessEntry>* entries) {
  // Cleared first, so a failed open leaves no entries of an earlier read.
  entries->clear();
  if (!fileSystem.exists(path)) return IoStatus::success();
  std::unique_ptr<File> file;
  IoStatus status = openFile(fileSystem, path, OpenMode::kRead,
                             Translation::kBinary, kDefaultBufferSize, &file);
  if (!status.ok()) return status;
  std::string text;
  int c = 0;
  while (text.size() < kMaxStateBytes && (c = file->getChar()) != File::kEof) {
    text.push_back(static_cast<char>(c));
  }
  (void)file->close();
  *entries = parseGuessState(text);
  return IoStatus::success();
}

IoStatus writeGuessState(FileSystem& fileSystem, std::string_view path,
                         std::vector<GuessEntry> entries, int64_t now) {
  // Expired entries go before the test for emptiness, so a state in which all have expired removes
  // the file too.
  std::erase_if(entries,
                [now](const GuessEntry& entry) { return !isLive(entry, now); });
  if (entries.empty()) {
    const IoStatus removed = fileSystem.remove(path);
    return removed.code == IoCode::kNotFound ? IoStatus::success() : removed;
  }
  std::unique_ptr<File> file;
  IoStatus status = openFile(fileSystem, path, OpenMode::kWrite,
                             Translation::kBinary, kDefaultBufferSize, &file);
  if (!status.ok()) return status;
  file->write(formatGuessState(entries));
  // Synced before closing, while the file is still open; a failed sync is reported even when the
  // close succeeds.
  const bool synced = file->sync();
  status = file->close();
  if (!synced && status.ok()) status = file->lastError();
  return status;
}

int64_t lockedUntil(const std::vector<GuessEntry>& entries,
                    std::string_view call, int64_t now) {
  for (const GuessEntry& entry : entries) {
    if (entry.call == call && now < entry.lockedUntil) return entry.lockedUntil;
  }
  return 0;
}

GuessEntry noteUnfittingAnswer(std::vector<GuessEntry>* entries,
                               std::string_view call, int64_t now) {
  auto found = std::find_if(entries->begin(), entries->end(),
                            [call](const GuessEntry& e) { return e.call == call; });
  // An expired entry is replaced, so its old count does not carry over and a new window starts at
  // `now`.
  if (found == entries->end() || !isLive(*found, now)) {
    if (found != entries->end()) entries->erase(found);
    entries->push_back({std::string(call), now, 0, 0});
    found = entries->end() - 1;
  }
  if (found->count < kUnfittingAnswerLimit) ++found->count;
  // Counted from the first answer, not this one: first 1000 locks until 87400. Further answers
  // during the lock neither raise the count nor extend it.
  if (found->count == kUnfittingAnswerLimit && found->lockedUntil == 0) {
    found->lockedUntil = found->first + kGuessWindowSeconds;
  }
  return *found;
}

bool forgetCall(std::vector<GuessEntry>* entries, std::string_view call) {
  const size_t before = entries->size();
  std::erase_if(*entries,
                [call](const GuessEntry& entry) { return entry.call == call; });
  return entries->size() != before;
}

std::string utcMinuteText(int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  // A time whose year does not fit std::tm gives "?" instead of a date.
  if (::gmtime_r(&time, &parts) == nullptr) return "?";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
  return text;
}

}  // namespace kolvex
