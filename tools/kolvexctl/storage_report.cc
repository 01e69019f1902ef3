#include "tools/kolvexctl/storage_report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos_time.h"
#include "platform/system_log.h"

namespace kolvex::ctl {

namespace {

std::string counted(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "P01-P05 P07": runs of numbers as ranges.
std::string partRanges(const std::vector<int>& numbers) {
  std::string text;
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
  if (upload.totalParts == 0) {
    line += "no 7PLUS header";
  } else {
    line += printableText(upload.fileName) + ", " +
            counted(upload.fileSize, "byte", "bytes") + ", " +
            counted(upload.totalParts, "part", "parts");
  }
  std::vector<int> present;
  for (const auto& [number, part] : upload.parts) present.push_back(number);
  if (upload.onePart) {
    line += " (stored as one part)";
  } else if (upload.totalParts > 0 && upload.missingParts.empty()) {
    line += ", all present";
  } else if (!present.empty()) {
    line += "; present " + partRanges(present);
  }
  if (!upload.missingParts.empty()) {
    line += ", missing " + partRanges(upload.missingParts);
  }
  return line;
}

std::vector<std::string> detailLines(const StoredUpload& upload,
                                     std::time_t now) {
  std::vector<std::string> lines;
  std::string missing;
  for (const auto& [number, part] : upload.parts) {
    if (part.missingLines > 0) {
      if (!missing.empty()) missing += ", ";
      missing += (upload.onePart ? std::string("7PL") : partLabel(number)) +
                 " " + std::to_string(part.missingLines);
    }
  }
  if (!missing.empty()) lines.push_back("lines missing: " + missing);
  if (upload.reportsSent > 0) {
    lines.push_back(
        counted(upload.reportsSent, "error report", "error reports") +
        " sent, the last [" + printableText(upload.lastReport) + "]");
  }
  for (const std::string& correction : upload.corrections) {
    lines.push_back("correction waiting: " + printableText(correction));
  }
  if (!upload.otherVersion.empty()) {
    std::string text =
        "parts of another version: " + partRanges(upload.otherVersion);
    const auto first = upload.parts.find(1);
    if (first != upload.parts.end() && first->second.time != 0) {
      text += " (P01 is of " + footerDate(first->second.time) + ")";
    }
    lines.push_back(text);
  }
  for (const std::string& note : upload.notes) {
    lines.push_back(printableText(note));
  }
  lines.push_back(upload.newest == 0
                      ? std::string("no stored file")
                      : "newest file " + describeAge(ageOf(upload, now)) +
                            " old");
  return lines;
}

}  // namespace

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
  std::vector<const StoredUpload*> stale;
  for (const StoredUpload& upload : listing.uploads) {
    if (upload.newest != 0 && ageOf(upload, now) > olderThan) {
      stale.push_back(&upload);
    }
  }
  return stale;
}

std::string formatStorage(const StorageListing& listing, std::time_t now,
                          std::optional<int64_t> olderThan) {
  std::string text = "storage directory " + listing.directory;
  if (!listing.prefix.empty()) {
    text += ", names beginning " + printableText(listing.prefix);
  }
  text += ": " + counted(static_cast<int64_t>(listing.uploads.size()), "upload",
                         "uploads");
  std::vector<const StoredUpload*> shown;
  if (olderThan) {
    shown = staleUploads(listing, now, *olderThan);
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
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) continue;  // gone meanwhile
    if (!S_ISREG(info.st_mode)) {
      *out += "left " + printableText(path) + ": not a regular file\n";
      ++removal.left;
      continue;
    }
    if (dryRun) {
      *out += "would remove " + printableText(path) + "\n";
      ++removal.removed;
      continue;
    }
    if (unlink(path.c_str()) != 0) {
      const std::string why = path + ": " + std::strerror(errno);
      *out += "cannot remove " + printableText(why) + "\n";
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
