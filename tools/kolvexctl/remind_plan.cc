/*
 * Decides, from the scan's findings alone, whether an upload is passed over, reminded about or
 * reported to the sysop. chooseReminder applies its tests in a fixed order, and the first that
 * applies settles the action and its reason; only an upload that gets through them all has its
 * lines worked out. Those lines come from linesToAskFor, which subtracts the held ones, and are
 * then cut to one reminder's size by firstReminderLines. Line ranges count from 0 and include both
 * ends.
 */
#include "tools/kolvexctl/remind_plan.h"

#include <algorithm>

#include "platform/dos_path.h"
#include "sevenplus/part_header.h"
#include "sevenplus/part_plan.h"
#include "tools/kolvexctl/storage_report.h"

namespace kolvex::ctl {

namespace {

// `lines` less the sorted ranges `held`.
std::vector<LineRange> without(const std::vector<LineRange>& lines,
                               const std::vector<LineRange>& held) {
  std::vector<LineRange> left;
  for (LineRange range : lines) {
    for (const LineRange& gone : held) {
      if (gone.last < range.first || gone.first > range.last) continue;
      if (gone.first > range.first) {
        left.push_back(LineRange{range.first, gone.first - 1});
      }
      range.first = gone.last + 1;
      if (range.first > range.last) break;
    }
    if (range.first <= range.last) left.push_back(range);
  }
  return left;
}

std::vector<LineRange> heldOf(const StoredUpload& upload, int part) {
  const auto held = upload.heldLines.find(part);
  if (held == upload.heldLines.end()) return {};
  std::vector<LineRange> sorted = held->second;
  std::sort(sorted.begin(), sorted.end(),
            [](const LineRange& a, const LineRange& b) {
              return a.first < b.first;
            });
  return sorted;
}

bool missesLinesOfPresentParts(const StoredUpload& upload) {
  return std::any_of(upload.parts.begin(), upload.parts.end(),
                     [](const auto& entry) {
                       return !entry.second.missing.empty();
                     });
}

// The action stays at its default, kPassOver. The choice keeps a pointer to the upload, not a
// copy, so the upload must outlive it.
RemindChoice passOver(const StoredUpload& upload, std::string why) {
  RemindChoice choice;
  choice.upload = &upload;
  choice.why = std::move(why);
  return choice;
}

RemindChoice tellSysop(const StoredUpload& upload, std::string why) {
  RemindChoice choice = passOver(upload, std::move(why));
  // The sysop is told once per upload; after that it is passed over, with the same reason
  // extended.
  if (upload.sysopTold) {
    choice.why += "; the sysop was told";
  } else {
    choice.action = RemindAction::kTellSysop;
  }
  return choice;
}

// Why an upload waits for nothing a reminder could bring; empty when it
// waits for parts or for the answer to a report.
std::string notWaitingForLines(const StoredUpload& upload) {
  if (upload.lateCopyOf) {
    return "a late copy of " + lowerCase(upload.lateCopyOf->fileName) +
           ", joined " +
           calendarDate(upload.lateCopyOf->when);
  }
  if (upload.totalParts == 0) return "no part holds a 7PLUS header line";
  // The join refuses such a name; a reminder's title and marker file, formed
  // from it, could lead elsewhere.
  if (isUnsafeHeaderName(upload.fileName)) {
    return "its headers name no safe file name";
  }
  if (!upload.otherVersion.empty()) {
    return "parts of another version of the file: " +
           partRangeText(upload.otherVersion);
  }
  // A wholly missing part is enough to wait for, even if no report was ever sent. Gaps in present
  // parts count only once a report or reminder has gone out, as tested below.
  if (!upload.missingParts.empty()) return "";
  if (!missesLinesOfPresentParts(upload)) {
    return "every part and line is there; the next run joins it";
  }
  if (upload.reportsSent == 0 && upload.remindersSent == 0) {
    return "lines are missing, but no error report was sent for them";
  }
  return "";
}

}  // namespace

std::vector<LineRange> notHeld(const StoredUpload& upload, int part,
                               const std::vector<LineRange>& lines) {
  return without(lines, heldOf(upload, part));
}

int linesOfPart(const StoredUpload& upload, int part) {
  const int perPart = upload.linesPerPart;
  if (part < 1 || perPart <= 0) return 0;
  // Computed in 64 bits, so a large part number times the lines per part cannot overflow. For a
  // file of 250 lines at 100 a part, part 3 has 200 before it and carries 50; part 4 has 300
  // before it, and -50 is clamped to 0.
  const int64_t before = int64_t{part - 1} * perPart;
  const int64_t left = linesFor(std::max<int32_t>(upload.fileSize, 0)) - before;
  return static_cast<int>(std::clamp<int64_t>(left, 0, perPart));
}

std::vector<PartLines> linesToAskFor(const StoredUpload& upload) {
  std::vector<PartLines> all;
  // The cap keeps a large totalParts from driving the loop beyond kMaxPartCount.
  const int lastPart = std::min(upload.totalParts, kMaxPartCount);
  for (int part = 1; part <= lastPart; ++part) {
    std::vector<LineRange> lines;
    const auto present = upload.parts.find(part);
    if (present == upload.parts.end()) {
      // Nothing of this part has come, so all its lines are asked for, 0 to count - 1; a part
      // beyond the file's end adds none.
      const int count = linesOfPart(upload, part);
      if (count > 0) lines.push_back(LineRange{0, count - 1});
    } else {
      lines = present->second.missing;
    }
    lines = notHeld(upload, part, lines);
    if (!lines.empty()) all.push_back(PartLines{part, std::move(lines)});
  }
  return all;
}

std::vector<PartLines> firstReminderLines(const std::vector<PartLines>& all,
                                          bool* more) {
  std::vector<PartLines> first;
  int count = 0;
  *more = false;
  for (const PartLines& part : all) {
    const int lines = lineCount(part.lines);
    // The limit is 256 * 45 = 11520 lines. Of parts with 5000, 5000 and 3000 lines the first two
    // go in, since the third would make 13000.
    if (count + lines <= kMaxLinesPerReminder) {
      first.push_back(part);
      count += lines;
      continue;
    }
    *more = true;
    // Later, smaller parts are not tried, which keeps the reminder to the lowest parts without a
    // gap.
    if (!first.empty()) break;
    // One part of more lines than a correction carries: its first lines.
    PartLines cut{part.part, {}};
    for (LineRange range : part.lines) {
      if (count == kMaxLinesPerReminder) break;
      // Cuts the range to the room left. With 0-9999 already taken, 1520 lines remain, so
      // 10050-12999 becomes 10050-11569.
      range.last = std::min(range.last,
                            range.first + (kMaxLinesPerReminder - count) - 1);
      count += range.count();
      cut.lines.push_back(range);
    }
    first.push_back(std::move(cut));
    break;
  }
  return first;
}

RemindChoice chooseReminder(const StoredUpload& upload, std::time_t now,
                            const RemindOptions& options) {
  const std::string idle = notWaitingForLines(upload);
  if (!idle.empty()) return passOver(upload, idle);
  // A change to the marker file restarts the wait just as a new message does.
  const std::time_t last =
      std::max(upload.newestMessage, upload.markerChanged);
  // A time later than now, as after the clock was set back, counts as age 0 rather than a negative
  // age.
  const int64_t age = now > last ? static_cast<int64_t>(now - last) : 0;
  if (options.afterSeconds > 0 && age < options.afterSeconds) {
    return passOver(upload, "its newest message, report or reminder is " +
                                describeAge(age) + " old, not yet " +
                                describeAge(options.afterSeconds));
  }
  // This comes before the uploader test, so an upload that has had its reminders is given up for
  // that reason even if its uploader is unknown. With times 0 the sysop is told without any
  // reminder.
  if (upload.remindersSent >= options.times) {
    return tellSysop(upload, "given up after " +
                                 std::to_string(upload.remindersSent) +
                                 (upload.remindersSent == 1 ? " reminder"
                                                            : " reminders"));
  }
  if (!upload.uploader) {
    return tellSysop(upload, "its uploader is unknown");
  }
  RemindChoice choice;
  choice.upload = &upload;
  choice.lines = firstReminderLines(linesToAskFor(upload), &choice.more);
  if (choice.lines.empty()) {
    return passOver(upload, "every missing line is held from corrections");
  }
  choice.action = RemindAction::kRemind;
  for (const PartLines& part : choice.lines) {
    choice.lineCount += lineCount(part.lines);
  }
  choice.why = "asks for " + std::to_string(choice.lineCount) +
               (choice.lineCount == 1 ? " line" : " lines") +
               (choice.more ? ", the rest in the next reminder" : "");
  return choice;
}

std::string partRangeText(const std::vector<int>& parts) {
  std::string text;
  for (size_t i = 0; i < parts.size();) {
    // Extends the run while the numbers go up by one, so only an ascending list is joined fully.
    // For 3, 7, 8, 9 the second run starts at index 1 and ends at index 3.
    size_t end = i;
    while (end + 1 < parts.size() && parts[end + 1] == parts[end] + 1) ++end;
    if (!text.empty()) text += ", ";
    text += partLabel(parts[i]);
    if (end > i) text += "-" + partLabel(parts[end]);
    i = end + 1;
  }
  return text;
}

std::string missingText(const StoredUpload& upload) {
  std::string text;
  if (!upload.missingParts.empty()) {
    text = "parts " + partRangeText(upload.missingParts) + " of " +
           std::to_string(upload.totalParts);
  }
  std::string lines;
  for (const auto& [number, part] : upload.parts) {
    // Held lines are left out of the count, so a part whose gaps are all held is not named.
    const int count = lineCount(notHeld(upload, number, part.missing));
    if (count == 0) continue;
    if (!lines.empty()) lines += ", ";
    lines += (upload.onePart ? std::string("7PL") : partLabel(number)) + " " +
             std::to_string(count);
  }
  if (!lines.empty()) {
    text += (text.empty() ? "" : "; ") + std::string("lines missing: ") + lines;
  }
  return text.empty() ? std::string("nothing") : text;
}

}  // namespace kolvex::ctl
