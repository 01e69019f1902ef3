#include "tools/kolvex7p/decode_command.h"

#include <memory>
#include <utility>

#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/line_input.h"
#include "sevenplus/gathered_output.h"
#include "sevenplus/part_header.h"
#include "tools/kolvex7p/command_line.h"
#include "tools/kolvex7p/host_files.h"
#include "tools/kolvex7p/output_directory.h"
#include "tools/kolvex7p/progress.h"

namespace kolvex::tool {

namespace {

constexpr char kInputName[] = "input";
// Runs of missing lines told on the screen; the report holds them all.
constexpr size_t kShownRuns = 10;

// Where the report for a file's parts goes: the "7PFrom:" line of the
// message that carried a part, and the directory of its "Destination:"
// line (the server's directory of the file, "\PROGS/TOOL.P01").
void scanSenders(File& in, std::map<std::string, std::string>* senders,
                 std::map<std::string, std::string>* directories) {
  std::string line;
  std::string sender;
  std::string directory;
  while (readPlainLine(in, &line)) {
    if (line.starts_with("7PFrom:")) {
      sender = trimmed(std::string_view(line).substr(7));
    } else if (line.starts_with("Destination:")) {
      directory = titleDirectory(trimmed(std::string_view(line).substr(12)));
    } else if (line.starts_with("/EX")) {
      sender.clear();
      directory.clear();
    } else if (line.starts_with(kHeaderPrefix)) {
      PartHeader header;
      bool fits = true;
      if (scanHeaderFields(line, &header, &fits) < 4 || !fits) continue;
      if (!sender.empty()) (*senders)[header.fileName] = sender;
      if (!directory.empty()) (*directories)[header.fileName] = directory;
    }
  }
}

std::string lineRange(const MissingRun& run) {
  return std::to_string(run.first) +
         (run.last == run.first ? "" : "-" + std::to_string(run.last));
}

// "part 2: lines 3-5, 9; part 4: all 135 lines", at most kShownRuns runs.
std::string describeMissing(const GatheredFile& file) {
  const std::vector<MissingRun> runs = file.missingRuns();
  std::string text;
  size_t shown = 0;
  for (size_t first = 0; first < runs.size();) {
    const int part = runs[first].part;
    size_t end = first;
    while (end < runs.size() && runs[end].part == part) ++end;
    text += std::string(text.empty() ? "" : "; ") + "part " +
            std::to_string(part) + ": ";
    const int lines = linesInPart(file.header, part);
    const MissingRun& run = runs[first];
    if (end - first == 1 && run.first == 0 && run.last == lines - 1) {
      text += "all " + plural(lines, "line", "lines");
    } else {
      const bool one = end - first == 1 && run.first == run.last;
      text += one ? "line " : "lines ";
      for (size_t i = first; i < end; ++i, ++shown) {
        if (shown == kShownRuns) return text + ", ...";
        text += (i > first ? ", " : "") + lineRange(runs[i]);
      }
    }
    first = end;
  }
  return text;
}

int totalLines(const GatheredFile& file) {
  int lines = 0;
  for (int part = 1; part <= file.partCount(); ++part) {
    lines += linesInPart(file.header, part);
  }
  return lines;
}

}  // namespace

void DecodeSession::addInput(const std::string& name, std::string text) {
  ++inputs_;
  memory_.setFile(kInputName, std::move(text));
  const GatherCounts before = collector_.counts();
  if (auto in = openMemoryFile(memory_, kInputName, OpenMode::kRead,
                               Translation::kText)) {
    collector_.addText(*in);
  }
  CorrectionScan scan = scanCorrections(memory_, kInputName);
  damagedCorrections_ += scan.damagedSections;
  for (CorrectionSection& section : scan.sections) {
    corrections_.push_back({std::move(section), name});
  }
  if (auto in = openMemoryFile(memory_, kInputName, OpenMode::kRead,
                               Translation::kText)) {
    scanSenders(*in, &senders_, &directories_);
  }
  memory_.clear();

  const GatherCounts& after = collector_.counts();
  const bool foundAny = after.partsFound != before.partsFound ||
                        after.damagedHeaders != before.damagedHeaders ||
                        after.strippedHeaders != before.strippedHeaders ||
                        !scan.sections.empty() || scan.damagedSections > 0;
  if (!foundAny) note(io_, printableName(name) + " holds no 7PLUS text");
  if (io_.progress && after.partsFound > kProgressMinParts) {
    io_.progress->show("kolvex-7p: " + plural(inputs_, "input", "inputs") +
                       " read, " + plural(after.partsFound, "part", "parts") +
                       " found");
  }
}

int DecodeSession::applyCorrections(GatheredFile& file) {
  int taken = 0;
  for (FoundCorrection& found : corrections_) {
    if (!correctsFile(found.section, file)) continue;
    found.used = true;
    taken += applyCorrection(found.section, &file);
  }
  return taken;
}

bool DecodeSession::writeDecoded(const GatheredFile& file, int corrected,
                                 OutputDirectory& out) {
  const std::string& name = file.header.fileName;
  const std::optional<std::string> target = out.numberedName(name);
  if (!target) {
    refuse(io_, out.shown(name) +
                    " and its numbered names .001 to .999 are all taken; "
                    "nothing written");
    writeFailed_ = true;
    return false;
  }
  std::unique_ptr<File> work;
  std::string workName;
  IoStatus status = out.createWork(Translation::kBinary, &work, &workName);
  if (status.ok()) {
    writeDecodedFile(file, *work);
    if (file.time != 0) (void)setFileTime(*work, file.time);
    status = out.place(std::move(work), workName, *target);
  }
  if (!status.ok()) {
    refuse(io_, "cannot write " + out.shown(*target) + ": " + status.detail);
    writeFailed_ = true;
    return false;
  }
  std::string text = "wrote " + out.shown(*target) + ": " +
                     plural(file.header.fileSize, "byte", "bytes") + " in " +
                     plural(file.partCount(), "part", "parts") + ", " +
                     formatFileTime(file.time);
  if (file.repairedLines > 0) {
    text += ", " + plural(file.repairedLines, "line", "lines") + " repaired";
  }
  if (corrected > 0) {
    text += ", " + plural(corrected, "line", "lines") + " from corrections";
  }
  say(io_, text);
  noteWritten(io_, {WrittenFile::Kind::kDecoded, *target, "", ""});
  if (*target != name) {
    say(io_, "  (" + out.shown(name) +
                 (out.forced() ? " is one of the inputs)"
                               : " is there already; --force replaces it)"));
  }
  return true;
}

void DecodeSession::writeReport(const GatheredFile& file,
                                OutputDirectory& out) {
  const std::string& name = file.header.fileName;
  say(io_, name + ": " + std::to_string(file.missingCount()) + " of " +
               plural(totalLines(file), "line", "lines") + " missing (" +
               describeMissing(file) + ")");
  const std::string reportName = errorReportName(file);
  const std::optional<std::vector<std::string>> names =
      out.setNames({reportName});
  if (!names) {
    refuse(io_, "no free name for " + out.shown(reportName) +
                    "; no error report written");
    writeFailed_ = true;
    return;
  }
  const std::string& target = names->front();
  IoStatus status = writeErrorReportFile(memory_, reportName, file);
  if (status.ok()) {
    status = out.placeBytes(memory_.fileText(reportName), target);
  }
  memory_.clear();
  if (!status.ok()) {
    refuse(io_, "cannot write " + out.shown(target) + ": " + status.detail);
    writeFailed_ = true;
    return;
  }
  const auto sender = senders_.find(name);
  const auto directory = directories_.find(name);
  const std::string title =
      (directory == directories_.end() ? "" : directory->second) +
      upperCase(reportName);
  say(io_, "wrote " + out.shown(target) + ": send it to " +
               (sender == senders_.end()
                    ? std::string("the station that sent the parts")
                    : printableName(sender->second)) +
               " as a message titled " + printableName(title) +
               ", then decode the parts again with the correction that "
               "comes back");
  noteWritten(io_, {WrittenFile::Kind::kReport, target, printableName(title),
                    sender == senders_.end() ? ""
                                             : printableName(sender->second)});
}

void DecodeSession::noteWhatWasPassedOver() {
  const GatherCounts& counts = collector_.counts();
  if (counts.strippedHeaders > 0) {
    note(io_, plural(counts.strippedHeaders, "part has", "parts have") +
                  " lost the eighth bit of every character on the way (a "
                  "7-bit path); have them sent another way");
  }
  if (counts.damagedHeaders > 0) {
    note(io_, plural(counts.damagedHeaders, "part header", "part headers") +
                  " could not be read; those copies count as missing");
  }
  if (damagedCorrections_ > 0) {
    note(io_, plural(damagedCorrections_, "correction", "corrections") +
                  " failed the check of their text and were not used");
  }
}

int DecodeSession::finish(OutputDirectory& out) {
  if (io_.progress) io_.progress->clear();
  std::vector<GatheredFile> files = collector_.takeFiles();
  noteWhatWasPassedOver();
  bool done = !files.empty();
  for (GatheredFile& file : files) {
    const std::string& name = file.header.fileName;
    if (!isSafeOutputName(name)) {
      refuse(io_, "a header names the file \"" + printableName(name) +
                      "\", which would lead out of the output directory; "
                      "not written");
      done = false;
      continue;
    }
    if (file.olderVersions > 0) {
      note(io_, name + ": " + plural(file.copiesPassedOver, "part", "parts") +
                    " of older versions or undated passed over; decoding the "
                    "newest, " +
                    formatFileTime(file.time));
    }
    const int corrected = applyCorrections(file);
    if (file.complete()) {
      done = writeDecoded(file, corrected, out) && done;
    } else {
      writeReport(file, out);
      done = false;
    }
  }
  for (const FoundCorrection& found : corrections_) {
    if (found.used) continue;
    note(io_, "the correction for " + printableName(found.section.head.name) +
                  " in " + printableName(found.input) +
                  " fits none of the parts found; not used");
  }
  if (files.empty()) {
    refuse(io_,
           "no 7PLUS parts found in " +
               (inputs_ == 1 ? std::string("the input")
                             : "the " + std::to_string(inputs_) + " inputs"));
  }
  // An output that could not be written is the first thing to mend.
  if (writeFailed_) return kExitBadUse;
  return done ? kExitDone : kExitNotDone;
}

namespace {

int decodeInputs(const CommandLine& line, OutputDirectory& out, ToolIo& io) {
  DecodeSession session(io);
  for (const std::string& path : line.files) {
    HostFile input;
    std::string error;
    if (!readHostFile(io, path, kMaxInputBytes, &input, &error)) {
      refuse(io, "cannot read " + path + ": " + error);
      return kExitBadUse;
    }
    out.protect(input.identity);
    normaliseLineEnds(&input.bytes);
    session.addInput(path, std::move(input.bytes));
  }
  return session.finish(out);
}

}  // namespace

int runDecode(const CommandLine& line, OutputDirectory& out, ToolIo& io) {
  Progress progress(io.err, io.terminal);
  io.progress = &progress;
  const int result = decodeInputs(line, out, io);
  io.progress = nullptr;
  return result;
}

}  // namespace kolvex::tool
