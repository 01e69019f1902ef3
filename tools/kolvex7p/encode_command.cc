/*
 * Cuts one file, or standard input, into 7PLUS parts and writes each as a mail text. runEncode
 * settles the name, the source, the plan of parts and the target names in that order, and a
 * refusal at any of these steps comes before a part is written. If partsThere finds a set that
 * holds exactly these texts, it is reported and nothing is written; otherwise writeParts makes the
 * set. Both read the same open source, so partsThere rewinds it around its comparisons.
 */
#include "tools/kolvex7p/encode_command.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/memory_file_system.h"
#include "sevenplus/part_names.h"
#include "sevenplus/part_plan.h"
#include "sevenplus/part_writer.h"
#include "sevenplus/request_part_size.h"
#include "tools/kolvex7p/command_line.h"
#include "tools/kolvex7p/host_files.h"
#include "tools/kolvex7p/host_names.h"
#include "tools/kolvex7p/output_directory.h"
#include "tools/kolvex7p/part_texts.h"
#include "tools/kolvex7p/progress.h"

namespace kolvex::tool {

namespace {

// What a DOS name may not hold besides control characters.
constexpr std::string_view kForbiddenInName = " \"*+,/:;<=>?[\\]|";

// Rounds up: 323 lines over 3 parts give (323 + 2) / 3 = 108. It needs a positive b and an a that
// is not negative, and a + b - 1 must fit in 32 bits.
int32_t ceilDiv(int32_t a, int32_t b) { return (a + b - 1) / b; }

// "A", "A and B", "A ... Z".
std::string nameRange(const std::vector<std::string>& names) {
  // The list must hold at least one name, as front() and back() of an empty one are undefined.
  if (names.size() == 1) return names[0];
  if (names.size() == 2) return names[0] + " and " + names[1];
  return names.front() + " ... " + names.back();
}

// The part size for the options: lines per part, a count of parts, or the
// server's for a short request. None (after a refusal) when the file
// cannot be cut so.
std::optional<int32_t> partSizeFor(const CommandLine& line, int32_t fileSize,
                                   const std::string& path, ToolIo& io) {
  // A given number of lines per part is taken first, so a count of parts is looked at only without
  // it.
  if (line.partLines) return *line.partLines * kLineDataBytes;
  if (!line.parts) {
    return requestPartSize(kDefaultPartSize, kDefaultMinPartSize, 0).partSize;
  }
  const int32_t lines = linesFor(fileSize);
  // Rounding up keeps the set from having more parts than asked for, though it may have fewer: 5
  // lines in 4 parts give 2 lines each and so 3 parts.
  const int32_t perPart = ceilDiv(lines, *line.parts);
  // For example, 2000 lines in 3 parts would need 667 lines each, over the limit of 512, and the
  // refusal names ceilDiv(2000, 512) = 4 parts as the fewest.
  if (perPart > kMaxLinesPerPart) {
    refuse(io, path + " needs at least " +
                   std::to_string(ceilDiv(lines, kMaxLinesPerPart)) +
                   " parts: a part carries at most 512 lines");
    return std::nullopt;
  }
  return perPart * kLineDataBytes;
}

// The names of a set of parts there that hold exactly these parts (the
// names themselves, or forced only those, else a numbered set); none when
// no set does. `source` is read from its start and left there.
std::optional<std::vector<std::string>> partsThere(
    const PartPlan& plan, const FileNames& names, FileTime time, File& source,
    const std::vector<std::string>& partNames, OutputDirectory& out) {
  const std::vector<std::vector<std::string>> sets =
      out.forced() ? std::vector<std::vector<std::string>>{partNames}
                   : out.setNamesThere(partNames);
  for (const std::vector<std::string>& set : sets) {
    // Making the parts reads the source onward, so each set has to start again from its beginning;
    // if the rewind fails, the set counts as different.
    bool same = source.seek(0);
    for (int part = 1; same && part <= plan.partCount; ++part) {
      MemoryFileSystem memory;
      std::unique_ptr<File> text = openMemoryFile(
          memory, "part", OpenMode::kWrite, Translation::kBinary);
      if (!text) return std::nullopt;
      writePartText(plan, names, time, part, source, *text);
      // The text made in memory goes through mailBytes before it is compared with the file there.
      // The first part that differs ends the loop for this set.
      same = text->close().ok() &&
             out.holds(set[part - 1], out.mailBytes(memory.fileText("part")));
    }
    if (same && source.seek(0)) return set;
  }
  (void)source.seek(0);
  return std::nullopt;
}

// The file's parts, each under its work name; all placed once all are
// written, so that a failure leaves none of them.
bool writeParts(const PartPlan& plan, const FileNames& names, FileTime time,
                File& source, const std::vector<std::string>& targets,
                OutputDirectory& out, ToolIo& io) {
  Progress progress(io.err, io.terminal && plan.partCount > kProgressMinParts);
  // `progress` is a local object, so the pointer has to be taken back before this function
  // returns; that is done right after the loop, ahead of each return.
  io.progress = &progress;
  std::vector<std::string> placed;
  IoStatus status = IoStatus::success();
  out.beginSet();
  {
    // Gone before the source's errors are looked at.
    PartTexts texts(plan, names, time, source, io.host);
    // next() takes no part number and hands out the texts in order, so it must be called exactly
    // once for each part to stay in step with `targets`.
    for (int part = 1; status.ok() && part <= plan.partCount; ++part) {
      if (out.interruptedBy()) break;
      progress.show("kolvex-7p: writing part " + std::to_string(part) +
                    " of " + std::to_string(plan.partCount));
      const std::string text = texts.next();
      std::unique_ptr<File> work;
      std::string workName;
      status = out.createMailWork(&work, &workName);
      if (!status.ok()) break;
      work->write(text);
      // A part is made again from the file: no sync of each.
      status = out.place(std::move(work), workName, targets[part - 1],
                         OutputDirectory::Durability::kRemakeable);
      // Each part gets its target name as soon as it is written. This list is what lets a later
      // failure take back the parts already placed.
      if (status.ok()) placed.push_back(targets[part - 1]);
    }
  }
  progress.clear();
  io.progress = nullptr;
  if (out.interruptedBy()) return false;  // the run removes the set
  // A source that cannot be read does not show in `status`, which covers only the output, so it is
  // asked for separately before the set is declared finished.
  if (status.ok() && !source.hasError()) {
    out.finishSet();
    return true;
  }
  for (const std::string& name : placed) out.remove(name);
  out.finishSet();
  refuse(io, "cannot write the parts: " +
                 (status.ok() ? std::string("the file could not be read")
                              : status.detail) +
                 "; none written");
  return false;
}

}  // namespace

bool isSendableName(std::string_view name) {
  if (!isDosFileName(name)) return false;
  for (const char c : name) {
    // Where char is signed, bytes from 0x80 up are negative and would count as control characters
    // in the test below; the cast keeps them apart.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F ||
        kForbiddenInName.find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

int runEncode(const CommandLine& line, OutputDirectory& out, ToolIo& io) {
  const std::string& path = line.files[0];
  if (path == kStandardInput && !line.name) {
    refuse(io, "standard input has no name; give the name to send it under "
               "with --name NAME.EXT");
    return kExitBadUse;
  }
  const std::string name = line.name.value_or(hostFileName(io, path));
  if (!isSendableName(name)) {
    refuse(io, line.name
                   ? "--name " + printableName(name) +
                         " is no DOS 8.3 name: up to 8 characters, a '.' and "
                         "up to 3, no blank and none of \"*+,/:;<=>?[\\]|"
                   : "\"" + printableName(name) +
                         "\" is no DOS 8.3 name; give the name to send it "
                         "under with --name NAME.EXT");
    return kExitBadUse;
  }
  // Parts named after a device would be that device on Windows.
  if (io.host.pathStyle() == PathStyle::kWindows &&
      isWindowsReservedName(name)) {
    refuse(io, (line.name ? "--name " : "") + printableName(name) +
                   ": Windows cannot hold its parts' names (" +
                   std::string(cutAtFirstDot(name)) + ".P01 ...); give " +
                   (line.name ? "another" : "another with --name NAME.EXT"));
    return kExitBadUse;
  }
  // A file is read in order as the parts are written; standard input is
  // held in memory.
  HostFile file;
  std::string error;
  MemoryFileSystem memory;
  std::unique_ptr<File> source;
  int64_t bytes = 0;
  bool opened = false;
  if (path == kStandardInput) {
    opened = io.host.readStandardInput(kMaxSentFileBytes, &file, &error);
    // The size has to be taken before the next line moves the bytes away.
    bytes = static_cast<int64_t>(file.bytes.size());
    memory.setFile("source", std::move(file.bytes));
    source = openMemoryFile(memory, "source", OpenMode::kRead,
                            Translation::kBinary);
  } else {
    opened = io.host.openFile(hostPathOf(io, path), kMaxSentFileBytes, &file,
                              &bytes, &source, &error);
  }
  if (!opened || !source) {
    refuse(io,
           "cannot encode " + shownInput(path) + ": " + error +
               (error.starts_with("larger") ? ", 255 parts of 512 lines" : ""));
    return kExitBadUse;
  }
  if (bytes == 0) {
    refuse(io, shownInput(path) + " is empty, nothing to send");
    return kExitBadUse;
  }
  // This comes before any target name is chosen, so that the input is not picked as an output,
  // even with --force.
  out.protect(file.identity);
  // The cast fits: 255 parts of 512 lines of 62 bytes are 8094720 bytes, far below the 32-bit
  // limit.
  const int32_t size = static_cast<int32_t>(bytes);
  const std::optional<int32_t> partSize = partSizeFor(line, size, path, io);
  if (!partSize) return kExitBadUse;
  PartPlan plan;
  if (planParts(*partSize, size, &plan) != PlanStatus::kOk) {
    // The smallest part that still gives at most 255 of them: 1000 lines at 3 a part would be 334
    // parts, and ceilDiv(1000, 255) = 4 is the advice. At 512 there is nothing larger to offer, so
    // "or more" is left out.
    const int32_t fewest = ceilDiv(linesFor(size), kMaxPartCount);
    refuse(io, path + " needs " + std::to_string(plan.partCount) +
                   " parts of " + plural(plan.linesPerPart, "line", "lines") +
                   ", more than 255: give --part-lines " +
                   std::to_string(fewest) +
                   (fewest < kMaxLinesPerPart ? " or more" : ""));
    return kExitBadUse;
  }
  const FileNames names = fileNames(upperCase(name), std::nullopt);
  std::vector<std::string> partNames;
  for (int part = 1; part <= plan.partCount; ++part) {
    partNames.emplace_back(partName(names, part, plan.partCount).view());
  }
  // Looking for a matching set before asking for free names means that a repeated run reports the
  // parts it finds, instead of writing them again under numbered names.
  std::optional<std::vector<std::string>> targets =
      partsThere(plan, names, file.time, *source, partNames, out);
  const bool there = targets.has_value();
  if (!there) targets = out.setNames(partNames);
  if (!targets) {
    refuse(io, "no free names for " + out.shown(nameRange(partNames)));
    return kExitBadUse;
  }
  if (!there &&
      !writeParts(plan, names, file.time, *source, *targets, out, io)) {
    return kExitBadUse;
  }
  std::vector<std::string> shown;
  for (const std::string& target : *targets) {
    shown.push_back(out.shown(out.nameOnDisk(target)));
  }
  const std::string what =
      name + ", " + plural(size, "byte", "bytes") + " in " +
      (plan.partCount == 1 ? std::string("one part")
                           : plural(plan.partCount, "part", "parts") + " of " +
                                 plural(plan.linesPerPart, "line", "lines")) +
      ", " + formatFileTime(file.time);
  say(io, !there                ? "wrote " + nameRange(shown) + ": " + what
          : plan.partCount == 1 ? shown[0] + " holds this part already: " + what
                                : nameRange(shown) +
                                      " hold these parts already: " + what);
  for (size_t i = 0; i < targets->size(); ++i) {
    // The title recorded is the part's own name, even when the file had to take a numbered one.
    noteWritten(io, {WrittenFile::Kind::kPart, out.nameOnDisk((*targets)[i]),
                     partNames[i], ""});
  }
  // The advice also uses the part names and not the targets. If the two differ, the reason follows
  // from --force: it replaces other files there, so only an input can have kept the name.
  say(io, "send " + std::string(plan.partCount == 1 ? "it" : "each") +
              " as a message titled " +
              (plan.partCount == 1
                   ? partNames[0]
                   : "with its part name, " + nameRange(partNames)) +
              (*targets == partNames ? std::string()
               : out.forced()        ? " (numbered: an input has that name)"
                                     : " (numbered: a file of that name is "
                                       "there already; --force replaces it)"));
  return kExitDone;
}

}  // namespace kolvex::tool
