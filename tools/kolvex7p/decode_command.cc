/*
 * Turns received mail and part files into decoded files, or into error reports where lines are
 * missing. Each input's text passes through three readers: one for return addresses, the collector
 * for parts, and a scan for correction sections. What they find adds up in the session across all
 * inputs, so a part from one input can be completed by a correction from another. Only after the
 * last input does finish() apply the corrections and write a file or a report for each gathered
 * file, so it must come last. A failed write sets a flag that outranks the other results in the
 * exit code.
 */
#include "tools/kolvex7p/decode_command.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/line_input.h"
#include "sevenplus/correction_reader.h"
#include "sevenplus/gathered_output.h"
#include "sevenplus/part_header.h"
#include "sevenplus/part_reader.h"
#include "tools/kolvex7p/command_line.h"
#include "tools/kolvex7p/host_files.h"
#include "tools/kolvex7p/output_directory.h"
#include "tools/kolvex7p/progress.h"

namespace kolvex::tool {

namespace {

// Each input stands in the memory files under this one name in turn, which works because addInput
// clears them before it returns.
constexpr char kInputName[] = "input";
// Runs of missing lines told on the screen; the report holds them all.
constexpr size_t kShownRuns = 10;

// Reads where the report for each copy of a part goes: the "7PFrom:" line
// of the message that carried it, and the directory of its "Destination:"
// line (the server's directory of the file, "\\PROGS/TOOL.P01"). Such a line
// counts only for the part whose header line follows it with no other
// part's header or footer line, and no message end, between them. A copy is
// told apart as the collector tells versions apart, by its header's fields
// and its footer's time stamp.
class AddressScan {
 public:
  // The maps belong to the caller and must outlive the scan. DecodeSession passes its own, so the
  // addresses of all inputs gather in one place.
  AddressScan(std::map<VersionKey, std::vector<std::string>>& senders,
              std::map<VersionKey, std::string>& directories)
      : senders_(senders), directories_(directories) {}

  // Reads `text` (LF line ends) in the lines of the plain reader: at most
  // 79 characters, the rest of a longer line as the next.
  void read(std::string_view text) {
    // At least one character is taken each time round, so the loop ends on any text. A line of 100
    // characters without a line end is read as 79 and then 21, and the second piece is tested for
    // the prefixes like a line of its own.
    for (size_t at = 0; at < text.size();) {
      const size_t limit =
          std::min(text.size() - at, static_cast<size_t>(kMaxPlainLineLength));
      const char* start = text.data() + at;
      const void* end = std::memchr(start, '\n', limit);
      const size_t length =
          end ? static_cast<size_t>(static_cast<const char*>(end) - start) + 1
              : limit;
      const std::string_view line = text.substr(at, length);
      at += length;
      if (line.starts_with("7PFrom:")) {
        // A later line replaces an earlier one, so the last address before a header counts.
        sender_ = trimmed(line.substr(7));
      } else if (line.starts_with("Destination:")) {
        directory_ = titleDirectory(trimmed(line.substr(12)));
      } else if (line.starts_with("/EX")) {
        // A message end closes a part that had no footer, under time stamp 0, and drops the
        // addresses so that they can't pass to a part in the next message.
        endPart(0);
        forgetAddresses();
      } else if (line.starts_with(kFooterPrefix)) {
        // Starts at 0, the mark for a copy without a time stamp.
        FileTime time = 0;
        takeFooterText(line, &time);
        endPart(time);
        // Address lines met between a header and its footer are dropped here and do not reach the
        // next part.
        forgetAddresses();
      } else if (line.starts_with(kHeaderPrefix)) {
        // A part without a footer ends here; what came after its header
        // line is this part's.
        endPart(0);
        // endPart must come first: beginPart overwrites the fields of the part before.
        beginPart(line);
      }
    }
    // Text that stops in the middle of a part still records that part's addresses.
    endPart(0);
  }

 private:
  void beginPart(std::string_view line) {
    HeaderLine header;
    takeHeaderLine(line, &header);
    // A header that can't be read in full starts no part. Its addresses are forgotten all the
    // same, or the next part would inherit them.
    if (header.fieldCount >= kHeaderFieldCount && header.fits) {
      part_ = header.fields;
      // The moved-from strings have no defined content until forgetAddresses clears them below.
      partSender_ = std::move(sender_);
      partDirectory_ = std::move(directory_);
    }
    forgetAddresses();
  }

  void forgetAddresses() {
    sender_.clear();
    directory_.clear();
  }

  // The part read ends, with the time stamp of its footer (0: none).
  void endPart(FileTime time) {
    // With no part open this does nothing, so read() can call it at every possible end without
    // checking.
    if (part_) {
      // The part number is not in the key, so all parts of one version share an entry. The time
      // stamp is known only at the footer, which is why the addresses wait until here to be
      // stored.
      const VersionKey key{part_->fileName, part_->fileSize,
                           part_->totalParts, part_->linesPerPart, time};
      if (!partSender_.empty()) {
        std::vector<std::string>& senders = senders_[key];
        // Each sender is kept once, in the order of arrival; ten parts from one station give one
        // entry.
        if (std::find(senders.begin(), senders.end(), partSender_) ==
            senders.end()) {
          senders.push_back(partSender_);
        }
      }
      // emplace leaves an existing entry alone, so the first directory seen for a version stays.
      if (!partDirectory_.empty()) directories_.emplace(key, partDirectory_);
    }
    part_.reset();
  }

  std::map<VersionKey, std::vector<std::string>>& senders_;
  std::map<VersionKey, std::string>& directories_;
  std::string sender_;     // since the last header, footer or message end
  std::string directory_;  // likewise
  std::optional<PartHeader> part_;  // the part being read, if any
  // Both are set whenever part_ is, possibly to empty strings, so nothing of an earlier part is
  // left in them.
  std::string partSender_;
  std::string partDirectory_;
};

// The keys of the copies a gathered file was made of.
std::vector<VersionKey> keysOf(const GatheredFile& file) {
  const PartHeader& header = file.header;
  std::vector<VersionKey> keys{{header.fileName, header.fileSize,
                                header.totalParts, header.linesPerPart,
                                file.time}};
  // A dated file can include copies that came without a time stamp, and AddressScan stored those
  // under time 0. The second key finds their senders too. An undated file needs no second key, as
  // its first already has time 0.
  if (file.tookUndated && file.time != 0) {
    keys.push_back(keys.front());
    // Picking the element by type compiles only while exactly one element of the key is a
    // FileTime.
    std::get<FileTime>(keys.back()) = 0;
  }
  return keys;
}

std::string lineRange(const MissingRun& run) {
  // A run from 3 to 5 gives "3-5", a run from 9 to 9 gives "9".
  return std::to_string(run.first) +
         (run.last == run.first ? "" : "-" + std::to_string(run.last));
}

// "part 2: lines 3-5, 9; part 4: all 135 lines", at most kShownRuns runs.
std::string describeMissing(const GatheredFile& file) {
  // The grouping below needs the runs of one part to stand next to each other, with the parts in
  // rising order for the ranges.
  const std::vector<MissingRun> runs = file.missingRuns();
  // Whether runs[i] is all of its part, the only run of it.
  const auto whole = [&](size_t i) {
    // Lines count from 0, so a part of 135 lines is missing as a whole when its run goes from 0 to
    // 134.
    return runs[i].first == 0 &&
           runs[i].last == linesInPart(file.header, runs[i].part) - 1;
  };
  std::string text;
  size_t shown = 0;
  for (size_t first = 0; first < runs.size();) {
    // Reached only with runs left over, so a text of exactly ten entries ends without dots.
    if (shown == kShownRuns) return text + "; ...";
    const int part = runs[first].part;
    size_t end = first;
    while (end < runs.size() && runs[end].part == part) ++end;
    text += text.empty() ? "" : "; ";
    // Parts 4, 5 and 6 missing as a whole become "parts 4-6: every line" and count as one entry
    // towards the limit. A partly missing part, or a gap in the part numbers, ends the range.
    if (end - first == 1 && whole(first)) {
      // Parts that did not come at all, one after the other, in one range.
      while (end < runs.size() && whole(end) &&
             runs[end].part == runs[end - 1].part + 1) {
        ++end;
      }
      const int last = runs[end - 1].part;
      text += last == part
                  ? "part " + std::to_string(part) + ": all " +
                        plural(linesInPart(file.header, part), "line", "lines")
                  : "parts " + std::to_string(part) + "-" +
                        std::to_string(last) + ": every line";
      ++shown;
    } else {
      const bool one = end - first == 1 && runs[first].first == runs[first].last;
      text += "part " + std::to_string(part) + (one ? ": line " : ": lines ");
      for (size_t i = first; i < end; ++i, ++shown) {
        // Can't be true for the first run of a part, since the limit was tested before the part
        // began; the dots therefore follow at least one range.
        if (shown == kShownRuns) return text + ", ...";
        text += (i > first ? ", " : "") + lineRange(runs[i]);
      }
    }
    first = end;
  }
  return text;
}

// Whether the file `name` of the output directory holds exactly the bytes
// that `file` decodes to.
bool holdsDecoded(OutputDirectory& out, const std::string& name,
                  const GatheredFile& file) {
  // The comparison below ends with the last decoded byte and would not notice further bytes in the
  // file, so the size has to be settled here.
  const std::unique_ptr<File> in = out.openIfSized(name, file.header.fileSize);
  if (!in) return false;
  // Room for the data of one line: no piece that visitDecodedBytes hands over may be longer.
  std::array<char, kLineDataBytes> there;
  return visitDecodedBytes(file, [&](std::string_view bytes) {
    // A short read counts as a difference, just as an unequal byte does.
    return in->read(there.data(), bytes.size()) == bytes.size() &&
           std::memcmp(there.data(), bytes.data(), bytes.size()) == 0;
  });
}

// Adds up the parts one by one, because a part can hold fewer lines than the header's lines per
// part.
int totalLines(const GatheredFile& file) {
  int lines = 0;
  for (int part = 1; part <= file.partCount(); ++part) {
    lines += linesInPart(file.header, part);
  }
  return lines;
}

}  // namespace

// Expects LF line ends, which both callers see to beforehand. The result tells whether the input
// held anything of 7PLUS, even if only damaged; readDirectory uses it to give one note for a whole
// directory.
bool DecodeSession::addInput(const std::string& name, std::string text,
                             bool quietWhenEmpty) {
  ++inputs_;
  // This and the search below must come before the text is moved into the memory file.
  AddressScan(senders_, directories_).read(text);
  // No line can begin a correction where the text nowhere holds its start.
  const bool mayHoldCorrections =
      text.find(kCorrectionStartPrefix) != std::string::npos;
  memory_.setFile(kInputName, std::move(text));
  // A copy, not a reference: the counts change as the collector reads, and the comparison below
  // needs the old values.
  const GatherCounts before = collector_.counts();
  if (auto in = openMemoryFile(memory_, kInputName, OpenMode::kRead,
                               Translation::kText)) {
    collector_.addText(*in);
  }
  CorrectionScan scan;
  if (mayHoldCorrections) scan = scanCorrections(memory_, kInputName);
  damagedCorrections_ += scan.damagedSections;
  for (CorrectionSection& section : scan.sections) {
    // The input's name stays with the section so that finish() can tell where an unused correction
    // came from.
    corrections_.push_back({std::move(section), name});
  }
  memory_.clear();

  const GatherCounts& after = collector_.counts();
  // Damaged headers, stripped parts and damaged corrections count as finds, so an input with
  // nothing else is not reported as holding no 7PLUS text.
  const bool foundAny = after.partsFound != before.partsFound ||
                        after.damagedHeaders != before.damagedHeaders ||
                        after.strippedHeaders != before.strippedHeaders ||
                        !scan.sections.empty() || scan.damagedSections > 0;
  if (!foundAny && !quietWhenEmpty) {
    note(io_, printableName(name) + " holds no 7PLUS text");
  }
  noteStrippedParts(name);
  if (io_.progress && after.partsFound > kProgressMinParts) {
    io_.progress->show("kolvex-7p: " + plural(inputs_, "input", "inputs") +
                       " read, " + plural(after.partsFound, "part", "parts") +
                       " found");
  }
  return foundAny;
}

int DecodeSession::applyCorrections(GatheredFile& file) {
  int taken = 0;
  for (FoundCorrection& found : corrections_) {
    if (!correctsFile(found.section, file)) continue;
    // Set even if the file takes no line from the correction: it did fit, and finish() notes only
    // those that fit no file. One correction may serve several files.
    found.used = true;
    taken += applyCorrection(found.section, &file);
  }
  return taken;
}

// Gives true when the decoded bytes are in the directory afterwards, whether written now or found
// there already. `corrected` only serves the message.
bool DecodeSession::writeDecoded(const GatheredFile& file, int corrected,
                                 OutputDirectory& out) {
  const std::string& name = file.header.fileName;
  // Forced, only the name itself may hold them: the file is to go there.
  const std::vector<std::string> there =
      out.forced() ? std::vector<std::string>{name}
                   : out.numberedNamesThere(name);
  // The range is looked up before the loop variable is declared, so the second `there` is the list
  // above; inside the body the name means one file name.
  for (const std::string& there : there) {
    if (!holdsDecoded(out, there, file)) continue;
    say(io_, out.shown(out.nameOnDisk(there)) + " holds these " +
                 plural(file.header.fileSize, "byte", "bytes") +
                 " already; not written again");
    return true;
  }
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
  // The target name comes into play only at place(), once the bytes and the time stamp are set on
  // the work file.
  IoStatus status = out.createWork(Translation::kBinary, &work, &workName);
  if (status.ok()) {
    writeDecodedFile(file, *work);
    // Has to happen before place() takes the work file over. Time 0 means undated and sets
    // nothing, and a failure to set the time does not stop the file from being placed.
    if (file.time != 0) (void)setFileTime(*work, file.time);
    status = out.place(std::move(work), workName, *target);
  }
  if (!status.ok()) {
    refuse(io_, "cannot write " + out.shown(*target) + ": " + status.detail);
    writeFailed_ = true;
    return false;
  }
  std::string text = "wrote " + out.shown(out.nameOnDisk(*target)) + ": " +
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
  noteWritten(io_,
              {WrittenFile::Kind::kDecoded, out.nameOnDisk(*target), "", ""});
  // Tells why the file got a numbered name. A name placed earlier in this run is tested first,
  // since it also exists on disk and would otherwise be put down to an input or to an older file.
  if (*target != name) {
    say(io_, "  (" + out.shown(out.nameOnDisk(name)) +
                 (out.placedByThisRun(name) ? " was written by this run)"
                  : out.forced()            ? " is one of the inputs)"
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
  // The report is made in memory first, because its text is needed both to compare with reports
  // already there and to place a new one. A failure here is carried in `status`: no existing file
  // is then matched, nothing is placed, and the refusal below tells of it.
  IoStatus status = writeErrorReportFile(memory_, reportName, file);
  const std::string report = memory_.fileText(reportName);
  memory_.clear();
  std::string target;
  // Each set has a single name here, hence there[0]. If several files hold this report, the last
  // one is named.
  for (const std::vector<std::string>& there : out.setNamesThere({reportName})) {
    if (status.ok() && out.holds(there[0], out.mailBytes(report))) target = there[0];
  }
  // An empty target means no existing file holds this report, so a new one is to be placed.
  const bool written = target.empty();
  if (written) {
    const std::optional<std::vector<std::string>> names =
        out.setNames({reportName});
    if (!names) {
      refuse(io_, "no free name for " + out.shown(reportName) +
                      "; no error report written");
      writeFailed_ = true;
      return;
    }
    target = names->front();
    if (status.ok()) status = out.placeMail(report, target);
  }
  if (!status.ok()) {
    refuse(io_, "cannot write " + out.shown(target) + ": " + status.detail);
    writeFailed_ = true;
    return;
  }
  std::vector<std::string> senders;
  std::string directory;
  for (const VersionKey& key : keysOf(file)) {
    if (const auto found = senders_.find(key); found != senders_.end()) {
      for (const std::string& sender : found->second) {
        // Compared in printable form, since two addresses that differ as received can look the
        // same once made printable.
        if (std::find(senders.begin(), senders.end(), printableName(sender)) ==
            senders.end()) {
          senders.push_back(printableName(sender));
        }
      }
    }
    const auto found = directories_.find(key);
    // The first key with a directory wins, so the one of the dated copies goes before that of the
    // undated.
    if (directory.empty() && found != directories_.end()) {
      directory = found->second;
    }
  }
  // With several senders no single one is known to have the whole file, so the message lists them
  // and leaves the choice to the user.
  const std::string addressee =
      senders.empty()       ? std::string("the station that sent the parts")
      : senders.size() == 1 ? senders[0]
                            : "the station that sent the file (its parts "
                              "came from " +
                                  listed(senders) + ")";
  say(io_, (written ? "wrote " + out.shown(out.nameOnDisk(target))
                    : out.shown(out.nameOnDisk(target)) +
                          " holds this report already") +
               ": send it to " + addressee +
               " as a message titled " +
               printableName(directory + upperCase(reportName)) +
               ", then decode the parts again with the correction that "
               "comes back");
  noteWritten(io_, {WrittenFile::Kind::kReport, out.nameOnDisk(target),
                    printableName(directory + upperCase(reportName)),
                    senders.size() == 1 ? senders[0] : ""});
}

void DecodeSession::notePassedVersions(const GatheredFile& file) {
  if (file.passedOver.empty()) return;
  const auto version = [](int32_t size, FileTime time) {
    return plural(size, "byte", "bytes") +
           (time == 0 ? std::string(", undated") : " of " + formatFileTime(time));
  };
  std::string text = printableName(file.header.fileName) + ": parts of " +
                     std::to_string(file.passedOver.size() + 1) +
                     " versions came; taking the newest, " +
                     version(file.header.fileSize, file.time) +
                     ", and passing over ";
  for (size_t i = 0; i < file.passedOver.size(); ++i) {
    const PassedVersion& passed = file.passedOver[i];
    // Three versions are joined as "a, b and c", two as "a and b".
    if (i > 0) text += i + 1 == file.passedOver.size() ? " and " : ", ";
    text += version(passed.fileSize, passed.time);
    if (passed.complete && !file.complete()) {
      text += " (which came complete; the newest has lines missing)";
    }
  }
  note(io_, text);
}

void DecodeSession::noteStrippedParts(const std::string& input) {
  const std::vector<StrippedPart>& stripped = collector_.strippedParts();
  // The files of the parts this input added, each once, in the order read.
  std::vector<std::string> files;
  // Entries before strippedTold_ belong to earlier inputs and already have their notes.
  for (size_t i = strippedTold_; i < stripped.size(); ++i) {
    if (std::find(files.begin(), files.end(), stripped[i].fileName) ==
        files.end()) {
      files.push_back(stripped[i].fileName);
    }
  }
  for (const std::string& file : files) {
    std::vector<int> parts;
    for (size_t i = strippedTold_; i < stripped.size(); ++i) {
      if (stripped[i].fileName == file) parts.push_back(stripped[i].part);
    }
    std::sort(parts.begin(), parts.end());
    // unique removes only neighbours, so the sort must come first: copies of parts 3, 1, 3 become
    // 1, 3.
    parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
    // Held back here and printed by finish(), after it has cleared the progress line.
    strippedNotes_.push_back(
        printableName(input) + ": " +
        (parts.size() == 1 ? "part " : "parts ") + numberRanges(parts) +
        " of " + printableName(file) +
        (parts.size() == 1 ? " has" : " have") +
        " lost the eighth bit of every character on the way (a 7-bit "
        "path); have " +
        (parts.size() == 1 ? "it" : "them") + " sent another way");
  }
  // The next input's notes start behind the entries handled now.
  strippedTold_ = stripped.size();
}

void DecodeSession::noteWhatWasPassedOver() {
  const GatherCounts& counts = collector_.counts();
  for (const std::string& text : strippedNotes_) note(io_, text);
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
  // No files at all counts as not done.
  bool done = !files.empty();
  for (GatheredFile& file : files) {
    if (out.interruptedBy()) break;
    const std::string& name = file.header.fileName;
    // The name comes out of received text, so it is checked before it is used for any output. A
    // refused name skips this file only; the others go on.
    if (!isSafeOutputName(name, io_.host.nameStyle())) {
      refuse(io_, "a header names the file \"" + printableName(name) +
                      "\", which " +
                      whatIsUnsafe(name, io_.host.nameStyle()) + "; not written");
      done = false;
      continue;
    }
    // Corrections go in first, because the version note, the test for completeness and the report
    // all depend on which lines are still missing.
    const int corrected = applyCorrections(file);
    notePassedVersions(file);
    if (file.complete()) {
      // The call stands left of the && so that the file is written even when an earlier one has
      // already made `done` false.
      done = writeDecoded(file, corrected, out) && done;
    } else {
      writeReport(file, out);
      // A report means the file itself is still to come, so the run is not done even if the report
      // was written.
      done = false;
    }
  }
  // Waits until every file has had its turn, since a correction may fit a later one.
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

// Every regular file of the directory `path`, in the order of their
// names; a file too large for an input is passed over with a note, one
// that cannot be read is refused.
bool readDirectory(const std::string& path, DecodeSession& session,
                   OutputDirectory& out, ToolIo& io) {
  std::vector<std::string> names;
  const IoStatus listed = io.host.listDirectory(hostPathOf(io, path), &names);
  if (!listed.ok()) {
    refuse(io, "cannot read " + printableName(path) + ": " + listed.detail);
    return false;
  }
  bool found = false;
  for (const std::string& name : names) {
    if (out.interruptedBy()) return false;
    const std::string member = joinHostPath(io.host.pathStyle(), path, name);
    // Subdirectories are skipped, not searched.
    if (!io.host.isRegularFile(hostPathOf(io, member))) continue;
    HostFile input;
    std::string error;
    if (!readInput(io, member, kMaxInputBytes, &input, &error)) {
      // Depends on the wording of readInput's error; if that text changes, a file that is too
      // large ends the run and is no longer passed over.
      if (error.starts_with("larger")) {
        note(io, "passed over " + printableName(member) + ": " + error);
        continue;
      }
      refuse(io, "cannot read " + printableName(member) + ": " + error);
      return false;
    }
    // Made known before any output is written, so that finish() can keep clear of the inputs even
    // with --force.
    out.protect(input.identity);
    normaliseLineEnds(&input.bytes);
    // addInput stands left of the || so that every file is read, also after one has held
    // something.
    found = session.addInput(printableName(member), std::move(input.bytes),
                             DecodeSession::kQuietWhenEmpty) ||
            found;
  }
  if (!found) note(io, printableName(path) + " holds no 7PLUS text");
  return true;
}

int decodeInputs(const CommandLine& line, OutputDirectory& out, ToolIo& io) {
  DecodeSession session(io);
  for (const std::string& path : line.files) {
    if (out.interruptedBy()) return kExitBadUse;
    // Standard input is ruled out first, so its name is never looked up as a directory.
    if (path != kStandardInput && io.host.isDirectory(hostPathOf(io, path))) {
      if (!readDirectory(path, session, out, io)) return kExitBadUse;
      continue;
    }
    HostFile input;
    std::string error;
    if (!readInput(io, path, kMaxInputBytes, &input, &error)) {
      // A named input that can't be read, for its size too, ends the run; only files met inside a
      // directory are passed over for being too large.
      refuse(io, "cannot read " + shownInput(path) + ": " + error);
      return kExitBadUse;
    }
    out.protect(input.identity);
    normaliseLineEnds(&input.bytes);
    session.addInput(shownInput(path), std::move(input.bytes));
  }
  return session.finish(out);
}

}  // namespace

int runDecode(const CommandLine& line, OutputDirectory& out, ToolIo& io) {
  Progress progress(io.err, io.terminal);
  io.progress = &progress;
  const int result = decodeInputs(line, out, io);
  // The progress display lives in this function, so the pointer to it must not stay in `io` after
  // the return.
  io.progress = nullptr;
  return result;
}

}  // namespace kolvex::tool
