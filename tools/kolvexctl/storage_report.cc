/*
 * Turns a scanned StorageListing into report text and deletes the stored files of chosen uploads.
 * formatStorage picks the uploads to show, by age if asked, and prints uploadLine's line for each
 * with the lines of detailLines indented below it; a helper with nothing to say returns an empty
 * string, which is dropped. For a clean-up, staleUploads and lateCopies give pointers into the
 * listing, removeUploads deletes what they point to, and describeLeft tells what remains. The
 * listing must stay alive and unchanged through these calls, as uploads are told apart by address.
 */
#include "tools/kolvexctl/storage_report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/dos_time.h"
#include "platform/dos_path.h"
#include "platform/system_log.h"
#include "tools/kolvexctl/remind_plan.h"

namespace kolvex::ctl {

namespace {

// The singular goes with exactly 1, so 0 takes the plural: "0 minutes", "1 minute".
std::string counted(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "P01-P05 P07": runs of numbers as ranges.
std::string partRanges(const std::vector<int>& numbers) {
  std::string text;
  // The numbers must be ascending and distinct, as a run goes on only while the next number is one
  // more. {1, 2, 3, 7}: end moves from index 0 to 2 and gives "P01-P03", then i becomes 3 and
  // "P07" stands alone.
  for (size_t i = 0; i < numbers.size();) {
    size_t end = i;
    while (end + 1 < numbers.size() && numbers[end + 1] == numbers[end] + 1) {
      ++end;
    }
    if (!text.empty()) text += ' ';
    text += partLabel(numbers[i]);
    if (end > i) text += "-" + partLabel(numbers[end]);
    i = end + 1;
  }
  return text;
}

// Prints the unpacked date fields as they are, unlike calendarDate and calendarTime, which go
// through the local time zone.
std::string footerDate(FileTime time) {
  const DosDateTime t = unpackFileTime(time);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year, t.month,
                t.day, t.hour, t.minute);
  return text;
}

// "TEST: test.zip, 3000 bytes, 3 parts; present P01 P03, missing P02"
std::string uploadLine(const StoredUpload& upload) {
  std::string line = printableText(upload.stem) + ": ";
  // A total of 0 stands for no header found: readUpload returns before it sets the name, size and
  // total, so there is nothing else to print here.
  if (upload.totalParts == 0) {
    line += "no 7PLUS header";
  } else {
    line += printableText(upload.fileName) + ", " +
            counted(upload.fileSize, "byte", "bytes") + ", " +
            counted(upload.totalParts, "part", "parts");
  }
  std::vector<int> present;
  for (const auto& [number, part] : upload.parts) present.push_back(number);
  // Tested first because a .7PL file is kept under number 1 and never has missing parts; the next
  // branch would call it "all present".
  if (upload.onePart) {
    line += " (stored as one part)";
  } else if (upload.totalParts > 0 && upload.missingParts.empty()) {
    // Tells only that no part number lacks a file. Lines missing inside the files are told by
    // detailLines.
    line += ", all present";
  } else if (!present.empty()) {
    line += "; present " + partRangeText(present);
  }
  if (!upload.missingParts.empty()) {
    // The total is decimal while part labels are hex: part 16 of 16 is P10.
    line += "; missing " + partRangeText(upload.missingParts) + " of " +
            std::to_string(upload.totalParts);
  }
  return line;
}

// "2027-1-3" of a marker line as "2027-01-03".
std::string paddedDate(std::string_view date) {
  int fields[3] = {0, 0, 0};
  size_t at = 0;
  // Each field takes at most 4 digits, so no value passes 9999 and the longest text, 4+1+4+1+4 =
  // 14 characters and the terminator, fits in 16. "2027-1-3" gives 2027, 1 and 3.
  for (int& field : fields) {
    size_t digits = 0;
    while (at < date.size() && date[at] >= '0' && date[at] <= '9' &&
           digits < 4) {
      field = field * 10 + (date[at++] - '0');
      ++digits;
    }
    if (digits == 0) return printableText(date);
    if (at < date.size() && date[at] == '-') ++at;
  }
  // Text left over after the third field, as in "2027-1-3 10:00", means another form of date, so
  // the whole is shown as it came rather than cut.
  if (at != date.size()) return printableText(date);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", fields[0], fields[1],
                fields[2]);
  return text;
}

std::string uploaderLine(const StoredUpload& upload) {
  std::string line = "uploader: ";
  if (!upload.uploader) {
    line += "unknown (the server kept no record of it)";
  } else {
    const UploaderInfo& uploader = *upload.uploader;
    line += printableText(uploader.replyTo) + "@" +
            printableText(uploader.replyAt);
    // The sender is named only if it differs from the reply address in more than case.
    if (!uploader.senderCall.empty() &&
        !equalsIgnoringCase(uploader.senderCall, uploader.replyTo)) {
      line += ", sent by " + printableText(uploader.senderCall);
    }
  }
  // Stands outside the branches above, since a record file can hold torn records and no whole one,
  // which leaves the uploader unknown.
  if (upload.tornRecords > 0) {
    line += "; " + counted(upload.tornRecords, "torn record", "torn records") +
            " passed over";
  }
  return line;
}

// Recorded times win over file times, and each of the two falls back on its own. With neither, the
// line is empty and detailLines drops it.
std::string messageTimesLine(const StoredUpload& upload, std::time_t now) {
  const std::time_t first =
      upload.firstRecorded != 0 ? upload.firstRecorded : upload.firstMessage;
  const std::time_t newest =
      upload.newestRecorded != 0 ? upload.newestRecorded : upload.newestMessage;
  if (first == 0) return "";
  const auto ago = [now](std::time_t time) {
    // A time ahead of `now`, after a clock was set back for example, counts as age 0 and reads "0
    // minutes ago", so no negative age reaches describeAge.
    return describeAge(now > time ? static_cast<int64_t>(now - time) : 0) +
           " ago";
  };
  return "first message " + ago(first) + ", newest " + ago(newest);
}

// The lines of missing parts that corrections brought already.
std::string heldLinesLine(const StoredUpload& upload) {
  std::string text;
  // Goes by missingParts, so lines held for a part that is itself stored are not listed here;
  // detailLines passes those parts through notHeld instead.
  for (const int part : upload.missingParts) {
    const auto held = upload.heldLines.find(part);
    if (held == upload.heldLines.end()) continue;
    if (!text.empty()) text += ", ";
    text += partLabel(part) + " " + std::to_string(lineCount(held->second)) +
            " of " + std::to_string(linesOfPart(upload, part));
  }
  return text.empty() ? "" : "lines of missing parts held from corrections: " +
                                 text;
}

std::string reminderLine(const StoredUpload& upload) {
  // Without a reminder the line is left out even if the sysop was told; waitLine has its own words
  // for that case.
  if (upload.remindersSent == 0) return "";
  std::string line =
      counted(upload.remindersSent, "reminder", "reminders") +
      " sent, the last [" + printableText(upload.lastReminder) + "]";
  if (upload.sysopTold) line += "; the sysop was told";
  return line;
}

// Why the upload waits, in words.
std::string waitLine(const StoredUpload& upload) {
  // A late copy needs no other reason: its file was joined before, so gaps and reminders are not
  // looked at.
  if (upload.lateCopyOf) {
    return "a late copy of " + printableText(lowerCase(upload.lateCopyOf->fileName)) +
           ", joined " + calendarDate(upload.lateCopyOf->when);
  }
  // Faults of the parts add up in this list, while the if chain after them adds at most one
  // reason, on whose answer is awaited.
  std::vector<std::string> why;
  for (const auto& [number, part] : upload.parts) {
    if (part.bitEightStripped) {
      why.push_back(partLabel(number) + ": bit 8 stripped");
    } else if (part.hasHeader && !upload.onePart && part.partNumber != number) {
      // The number in the file name and the one in the header disagree: P02 with the header of
      // part 3 reads "part 2 holds part 3's text: please resend P02". A .7PL file is exempt, as
      // its number 1 is not from its name.
      why.push_back("part " + std::to_string(number) + " holds part " +
                    std::to_string(part.partNumber) + "'s text: please resend " +
                    partLabel(number));
    }
  }
  if (!upload.otherVersion.empty()) {
    why.push_back("parts of two versions of the file");
  }
  if (!upload.missingParts.empty()) {
    why.push_back(counted(static_cast<int64_t>(upload.missingParts.size()),
                          "part missing", "parts missing"));
  }
  // The order decides the meaning: reminders and sysopTold together mean giving up, sysopTold
  // alone means nobody to remind, and an error report is named only if no reminder was sent.
  if (upload.remindersSent > 0 && upload.sysopTold) {
    why.push_back("given up after " +
                  counted(upload.remindersSent, "reminder", "reminders"));
  } else if (upload.sysopTold) {
    why.push_back("the sysop was told: no uploader to remind");
  } else if (upload.remindersSent > 0) {
    why.push_back("waiting for the answer to the reminder of " +
                  paddedDate(upload.lastReminder));
  } else if (upload.reportsSent > 0) {
    why.push_back("waiting for the answer to the error report of " +
                  paddedDate(upload.lastReport));
  } else if (upload.missingParts.empty() && why.empty()) {
    // Reached only when no reason was found so far, so what remains is to tell parts with gaps
    // from an upload with nothing known to be missing.
    const bool lines = std::any_of(
        upload.parts.begin(), upload.parts.end(),
        [](const auto& entry) { return entry.second.missingLines > 0; });
    why.push_back(lines ? "lines missing, no error report sent"
                        : "nothing missing: the next run joins it");
  }
  std::string text;
  for (const std::string& reason : why) {
    text += (text.empty() ? "" : "; ") + reason;
  }
  return text;
}

std::vector<std::string> detailLines(const StoredUpload& upload,
                                     std::time_t now) {
  std::vector<std::string> lines;
  // Lets the helpers return an empty string for nothing to say without leaving a blank line in the
  // report.
  const auto add = [&lines](const std::string& line) {
    if (!line.empty()) lines.push_back(line);
  };
  // Without a header there is no total to wait for; such an upload has a reason to give only if
  // its correction showed it to be a late copy.
  if (upload.totalParts > 0 || upload.lateCopyOf) {
    add("waits: " + waitLine(upload));
  }
  // A correction waiting alone has an owner too, once the server kept one.
  if (upload.totalParts > 0 || upload.lateCopyOf || upload.uploader) {
    add(uploaderLine(upload));
  }
  add(messageTimesLine(upload, now));
  std::string missing;
  for (const auto& [number, part] : upload.parts) {
    // Counts the ranges that notHeld leaves and not missingLines, so a part whose gaps are all
    // held from corrections gives 0 and is not listed.
    const int count = lineCount(notHeld(upload, number, part.missing));
    if (count > 0) {
      if (!missing.empty()) missing += ", ";
      missing += (upload.onePart ? std::string("7PL") : partLabel(number)) +
                 " " + std::to_string(count);
    }
  }
  if (!missing.empty()) lines.push_back("lines missing: " + missing);
  add(heldLinesLine(upload));
  if (upload.reportsSent > 0) {
    lines.push_back(
        counted(upload.reportsSent, "error report", "error reports") +
        " sent, the last [" + printableText(upload.lastReport) + "]");
  }
  add(reminderLine(upload));
  for (const std::string& correction : upload.corrections) {
    lines.push_back("correction waiting: " + printableText(correction));
  }
  if (!upload.otherVersion.empty()) {
    std::string text =
        "parts of another version: " + partRanges(upload.otherVersion);
    // Part 1 is the reference whenever it has a header, so its date helps to tell which version
    // the others differ from. A time of 0 means that no time stamp was found.
    const auto first = upload.parts.find(1);
    if (first != upload.parts.end() && first->second.time != 0) {
      text += " (P01 is of " + footerDate(first->second.time) + ")";
    }
    lines.push_back(text);
  }
  for (const std::string& note : upload.notes) {
    lines.push_back(printableText(note));
  }
  // newest is 0 when no regular file was seen. ageOf would then count from the epoch, so this case
  // is told apart first.
  lines.push_back(upload.newest == 0
                      ? std::string("no stored file")
                      : "newest file " + describeAge(ageOf(upload, now)) +
                            " old");
  return lines;
}

}  // namespace

namespace {

// A time that cannot be converted, or a text too long for the buffer, gives "?" in place of a
// date, so callers need no error path.
std::string localTime(std::time_t time, const char* format) {
  std::tm fields = {};
  if (localtime_r(&time, &fields) == nullptr) return "?";
  char text[32];
  return std::strftime(text, sizeof text, format, &fields) > 0 ? text : "?";
}

}  // namespace

std::string calendarDate(std::time_t time) {
  return localTime(time, "%Y-%m-%d");
}

std::string calendarTime(std::time_t time) {
  return localTime(time, "%Y-%m-%d %H:%M");
}

// Names the largest unit that fits and rounds down: 90000 seconds are 25 hours and read "1 day",
// 7199 read "1 hour" and 59 read "0 minutes".
std::string describeAge(int64_t seconds) {
  if (seconds >= kSecondsPerDay) {
    return counted(seconds / kSecondsPerDay, "day", "days");
  }
  if (seconds >= 60 * 60) return counted(seconds / 3600, "hour", "hours");
  return counted(seconds / 60, "minute", "minutes");
}

std::vector<const StoredUpload*> staleUploads(const StorageListing& listing,
                                              std::time_t now,
                                              int64_t olderThan) {
  // The pointers lead into listing.uploads and hold only while that vector is neither changed nor
  // destroyed.
  std::vector<const StoredUpload*> stale;
  for (const StoredUpload& upload : listing.uploads) {
    // Strictly older, so an age equal to the limit does not count. An upload without a regular
    // file is left out, as its age would run from the epoch.
    if (upload.newest != 0 && ageOf(upload, now) > olderThan) {
      stale.push_back(&upload);
    }
  }
  return stale;
}

// Late copies older than a limit of their own. If that limit is the shorter one, an upload can be
// stale and late at once; `besides` keeps it from being listed twice. It is searched by address,
// so it must point into this same listing.
std::vector<const StoredUpload*> lateCopies(
    const StorageListing& listing, std::time_t now, int64_t olderThan,
    const std::vector<const StoredUpload*>& besides) {
  std::vector<const StoredUpload*> late;
  for (const StoredUpload& upload : listing.uploads) {
    if (upload.lateCopyOf && upload.newest != 0 &&
        ageOf(upload, now) > olderThan &&
        std::find(besides.begin(), besides.end(), &upload) == besides.end()) {
      late.push_back(&upload);
    }
  }
  return late;
}

std::string formatStorage(const StorageListing& listing, std::time_t now,
                          std::optional<int64_t> olderThan) {
  std::string text = "storage directory " + listing.directory;
  if (!listing.prefix.empty()) {
    text += ", names beginning " + printableText(listing.prefix);
  }
  text += ": " + counted(static_cast<int64_t>(listing.uploads.size()), "upload",
                         "uploads");
  // Holds pointers with or without a limit, so one loop prints both the full and the filtered
  // report.
  std::vector<const StoredUpload*> shown;
  if (olderThan) {
    shown = staleUploads(listing, now, *olderThan);
    // The text rounds the limit down while the filter uses exact seconds: a limit of 129600 (36
    // hours) reads "1 day", yet an upload 30 hours old is not among those counted.
    text += ", " + std::to_string(shown.size()) + " of them older than " +
            describeAge(*olderThan);
  } else {
    for (const StoredUpload& upload : listing.uploads) shown.push_back(&upload);
  }
  if (!listing.others.empty()) {
    text += ", " + counted(static_cast<int64_t>(listing.others.size()),
                           "other entry", "other entries");
  }
  text += "\n";
  for (const StoredUpload* upload : shown) {
    text += uploadLine(*upload) + "\n";
    for (const std::string& line : detailLines(*upload, now)) {
      text += "  " + line + "\n";
    }
  }
  // The age limit applies to uploads only; these entries are listed with or without it.
  for (const StoredFile& other : listing.others) {
    text += "other: " + printableText(other.entry);
    if (other.regular) text += ", " + counted(other.size, "byte", "bytes");
    text += ": " + printableText(other.why) + "\n";
  }
  return text;
}

Removal removeUpload(const StorageListing& listing, const StoredUpload& upload,
                     bool dryRun, std::string* out) {
  Removal removal;
  for (const StoredFile& file : upload.files) {
    const std::string path = listing.directory + "/" + file.entry;
    // lstat looks at the entry itself, so a symbolic link under a stored name is seen as a link
    // and left, whatever it points to.
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) continue;  // gone meanwhile
    if (!S_ISREG(info.st_mode)) {
      *out += "left " + printableText(path) + ": not a regular file\n";
      // Counted as left but not as a failure, so removeUploads can still return true.
      ++removal.left;
      continue;
    }
    // Comes after the same checks as a real removal, so the counts tell what a real run would try
    // to remove.
    if (dryRun) {
      *out += "would remove " + printableText(path) + "\n";
      ++removal.removed;
      continue;
    }
    if (unlink(path.c_str()) != 0) {
      const std::string why = path + ": " + std::strerror(errno);
      *out += "cannot remove " + printableText(why) + "\n";
      // Keeps the first failure only, but the loop goes on, so one file that cannot be removed
      // does not keep the rest.
      if (removal.failure.empty()) removal.failure = why;
      ++removal.left;
      continue;
    }
    *out += "removed " + printableText(path) + "\n";
    ++removal.removed;
  }
  return removal;
}

bool removeUploads(const StorageListing& listing,
                   const std::vector<const StoredUpload*>& uploads,
                   std::string* out) {
  bool allRemoved = true;
  for (const StoredUpload* upload : uploads) {
    // The call stands to the left of &&, so it runs even after an earlier failure. The other way
    // round, the first failure would end the removals.
    allRemoved = removeUpload(listing, *upload, false, out).failure.empty() &&
                 allRemoved;
  }
  return allRemoved;
}

std::string describeLeft(const StorageListing& listing,
                         const std::vector<const StoredUpload*>& removed,
                         std::time_t now) {
  std::string text;
  for (const StoredUpload& upload : listing.uploads) {
    // Compared by address, so `removed` must point into this listing. Whether the removal worked
    // is not asked here: files that stayed were named by removeUpload on its own output.
    if (std::find(removed.begin(), removed.end(), &upload) != removed.end()) {
      continue;
    }
    text +=
        "left " + printableText(upload.stem) + ": " +
        (upload.newest == 0 ? std::string("no regular file of it is stored")
                            : "its newest file is " +
                                  describeAge(ageOf(upload, now)) + " old") +
        "\n";
  }
  for (const StoredFile& other : listing.others) {
    text += "left " + printableText(listing.directory + "/" + other.entry) +
            ": " + printableText(other.why) + "\n";
  }
  return text;
}

}  // namespace kolvex::ctl
