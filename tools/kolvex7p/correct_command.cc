#include "tools/kolvex7p/correct_command.h"

#include <cctype>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/line_input.h"
#include "platform/memory_file_system.h"
#include "sevenplus/correction_writer.h"
#include "sevenplus/part_plan.h"
#include "sevenplus/report_reader.h"
#include "sevenplus/request_part_size.h"
#include "sevenplus/section_scan.h"
#include "tools/kolvex7p/command_line.h"
#include "tools/kolvex7p/host_files.h"
#include "tools/kolvex7p/output_directory.h"

namespace kolvex::tool {

namespace {

// A name inside the memory file system only. It has no extension, so it cannot clash with the
// correction's files, which all have one.
constexpr char kReportName[] = "report";

// An error report found in the REPORT file.
struct FoundReport {
  int64_t offset = 0;  // of its report line
  ReportLine line;
  FileTime time = 0;      // the time stamp of the parts it is for; 0: unknown
  std::string sender;     // its "7PFrom:" line, when the mail holds one
  std::string directory;  // the directory of its title, "PUB/"
};

// The correction's messages as files in memory: name.cor, then name.c01
// ..., each with its section CRC over the file.
class MemoryCorrection : public CorrectionSink {
 public:
  // The memory file system is held by reference and has to outlive the sink. The first file is
  // opened at once, so text() can be used straight away.
  MemoryCorrection(MemoryFileSystem& memory, std::string base)
      : memory_(memory), base_(std::move(base)) {
    open(base_ + ".cor");
  }

  // The reference is good only until endSection() or beginContinuation(), since both replace the
  // file object.
  File& text() override { return *file_; }
  // The file is closed first because the CRC is worked out from the stored file, by name, and must
  // cover everything written so far.
  bool endSection() override {
    if (!file_->close().ok()) return false;
    std::string error;
    (void)appendCorrectionCrc(memory_, names_.back(), 0, &error);
    // Append mode keeps the finished section and its CRC; opening for writing would start the file
    // over.
    file_ = openMemoryFile(memory_, names_.back(), OpenMode::kAppend,
                           Translation::kText);
    return file_ != nullptr;
  }
  // Number 1 opens name.c01. The file before it is closed and stays in names_.
  bool beginContinuation(int number) override {
    if (!file_->close().ok()) return false;
    open(base_ + continuationExtension(number));
    return file_ != nullptr;
  }
  // Closes the last file. Its text should be read from memory only after this has succeeded.
  bool finish() { return file_ && file_->close().ok(); }
  const std::vector<std::string>& names() const { return names_; }

 private:
  // The name is recorded with every opening, so names_.back() is the file being written and names_
  // keeps the order of the messages.
  void open(const std::string& name) {
    names_.push_back(name);
    file_ = openMemoryFile(memory_, name, OpenMode::kWrite, Translation::kText);
  }

  MemoryFileSystem& memory_;
  std::string base_;
  std::vector<std::string> names_;
  std::unique_ptr<File> file_;
};

// A title as a line of saved mail gives it: without the label of a mail
// header ("Subject: \PUB/test.err" gives "\PUB/test.err").
std::string_view withoutHeaderLabel(std::string_view text) {
  size_t end = 0;
  while (end < text.size() &&
         (std::isalnum(static_cast<unsigned char>(text[end])) ||
          (end > 0 && text[end] == '-'))) {
    ++end;
  }
  if (end == 0 || end + 1 >= text.size() || text[end] != ':' ||
      (text[end + 1] != ' ' && text[end + 1] != '\t')) {
    return text;
  }
  text.remove_prefix(end + 1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  return text;
}

// The mail around a report: its "7PFrom:" line, and the directory of the
// title line that names the report (a server titles it "\PUB/test.err").
void readMailAround(MemoryFileSystem& memory, FoundReport* report) {
  std::unique_ptr<File> in =
      openMemoryFile(memory, kReportName, OpenMode::kRead, Translation::kText);
  const std::string reportName =
      lowerCase(cutAtFirstDot(report->line.name)) + ".err";
  std::string line;
  while (in && in->tell() < report->offset && readPlainLine(*in, &line)) {
    const std::string text = trimmed(line);
    if (text.starts_with("7PFrom:")) {
      report->sender = trimmed(std::string_view(text).substr(7));
    } else if (const std::string_view title = withoutHeaderLabel(text);
               equalsIgnoringCase(fileNamePart(title), reportName)) {
      report->directory = titleDirectory(title);
    }
  }
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The time stamp line "[1E656000]" after the report's lists, read on from
// its report line; 0 when there is none.
FileTime readReportTime(File& in) {
  std::string line;
  while (readPlainLine(in, &line)) {
    if (!line.starts_with('[')) continue;
    FileTime time = 0;
    for (size_t i = 1; i < line.size() && line[i] != ']'; ++i) {
      const int digit = hexDigitValue(line[i]);
      if (digit < 0 || time > 0x0FFFFFFF) return 0;
      time = time * 16 + static_cast<FileTime>(digit);
    }
    return time;
  }
  return 0;
}

// Every report of the text that passes its check; *damaged counts those
// that do not.
std::vector<FoundReport> findReports(MemoryFileSystem& memory, int* damaged) {
  std::vector<FoundReport> reports;
  std::unique_ptr<File> in =
      openMemoryFile(memory, kReportName, OpenMode::kRead, Translation::kText);
  if (!in) return reports;
  for (const int64_t offset : findLineStarts(*in, "7PLUS error")) {
    std::string error;
    FoundReport report;
    report.offset = offset;
    if (offset > INT32_MAX ||
        verifyReportCrc(memory, kReportName, static_cast<int32_t>(offset),
                        &error) != 0 ||
        !in->seek(offset) || !findReportLine(*in, &report.line)) {
      ++*damaged;
      continue;
    }
    report.time = readReportTime(*in);
    readMailAround(memory, &report);
    reports.push_back(std::move(report));
  }
  return reports;
}

// What a report asks for, walked once before anything is written.
struct Request {
  // Stays 0 when the walk cannot start, and reportFits() then refuses the report as asking for
  // nothing.
  int lines = 0;
  int parts = 0;
  bool beyondFile = false;  // a line past the end of the file
  int32_t part = 0;         // that line
  int32_t line = 0;
};

Request walkRequest(MemoryFileSystem& memory, const FoundReport& report,
                    int32_t fileSize) {
  Request request;
  std::unique_ptr<File> in =
      openMemoryFile(memory, kReportName, OpenMode::kRead, Translation::kText);
  ReportLine ignored;
  // Reading the report line again leaves the stream just behind it, where the walk over the
  // missing lines begins.
  if (!in || !in->seek(report.offset) || !findReportLine(*in, &ignored)) {
    return request;
  }
  MissingLineWalk walk(*in);
  if (!walk.start()) return request;
  // The first part is counted here, and the loop adds one for each change to a new part.
  request.parts = 1;
  bool newPart = false;
  while (walk.next(&newPart)) {
    if (newPart) ++request.parts;
    const int64_t offset =
        (int64_t{walk.part() - 1} * report.line.linesPerPart + walk.line()) *
        kLineDataBytes;
    // An offset equal to the file size is already past the end. A short last line still passes,
    // because its first byte lies inside the file. The walk stops at the first misfit, which the
    // refusal then names.
    if (walk.part() < 1 || walk.line() < 0 || offset >= fileSize) {
      request.beyondFile = true;
      request.part = walk.part();
      request.line = walk.line();
      return request;
    }
    ++request.lines;
  }
  return request;
}

// The report for the file named `name`, or the only one there is; none,
// after a refusal, when the text has no report for it.
std::optional<FoundReport> chooseReport(std::vector<FoundReport> reports,
                                        int damaged, const std::string& name,
                                        const std::string& reportPath,
                                        ToolIo& io) {
  // A report for this very file wins over the others, and the first one in the text wins among
  // several.
  for (FoundReport& report : reports) {
    if (equalsIgnoringCase(report.line.name, name)) return std::move(report);
  }
  // A single report is taken even under another name, since the user may have renamed the file;
  // runCorrect() tells them about it.
  if (reports.size() == 1) return std::move(reports[0]);
  // Intact reports for other files are mentioned before damaged ones, so the damage message
  // appears only when no report passed its check.
  if (!reports.empty()) {
    refuse(io, reportPath + " holds error reports for other files than " +
                   printableName(name));
  } else if (damaged > 0) {
    refuse(io, "the error report in " + reportPath +
                   " fails the check of its text (damaged on the way?): ask "
                   "for it again");
  } else {
    refuse(io, reportPath + " holds no 7PLUS error report");
  }
  return std::nullopt;
}

// Refuses a report that cannot be answered from this file.
bool reportFits(const FoundReport& report, const Request& request, ToolIo& io) {
  const ReportLine& line = report.line;
  if (!isSafeOutputName(line.name, io.host.nameStyle())) {
    refuse(io, "the report names the file \"" + printableName(line.name) +
                   "\", which " + whatIsUnsafe(line.name, io.host.nameStyle()));
    return false;
  }
  if (line.linesPerPart < 1 || line.linesPerPart > kMaxLinesPerPart) {
    refuse(io, "the report's lines per part (" +
                   std::to_string(line.linesPerPart) + ") fit no 7PLUS file");
    return false;
  }
  if (request.lines == 0 && !request.beyondFile) {
    refuse(io, "the report asks for no lines: nothing to correct");
    return false;
  }
  return true;
}

// Refuses a report that asks for lines past the end of the file. A file of
// another size is told as such first, which says more.
bool linesFitFile(const Request& request, const std::string& path, ToolIo& io) {
  if (!request.beyondFile) return true;
  refuse(io, "the report asks for line " + std::to_string(request.line) +
                 " of part " + std::to_string(request.part) +
                 ", beyond the end of " + path + ": it does not fit the file");
  return false;
}

// The names of correction files there that hold exactly this correction
// (the names themselves, or forced only those, else a numbered set); none
// when no set does.
std::optional<std::vector<std::string>> correctionThere(
    MemoryFileSystem& memory, const std::vector<std::string>& names,
    OutputDirectory& out) {
  const std::vector<std::vector<std::string>> sets =
      out.forced() ? std::vector<std::vector<std::string>>{names}
                   : out.setNamesThere(names);
  for (const std::vector<std::string>& set : sets) {
    bool same = true;
    for (size_t i = 0; same && i < names.size(); ++i) {
      same = out.holds(set[i], out.mailBytes(memory.fileText(names[i])));
    }
    if (same) return set;
  }
  return std::nullopt;
}

// Writes the correction files from memory into the output directory.
std::optional<std::vector<std::string>> placeCorrection(
    MemoryFileSystem& memory, const std::vector<std::string>& names,
    OutputDirectory& out, ToolIo& io) {
  const std::optional<std::vector<std::string>> targets = out.setNames(names);
  if (!targets) {
    refuse(io, "no free names for " + out.shown(names[0]));
    return std::nullopt;
  }
  std::vector<std::string> placed;
  out.beginSet();
  for (size_t i = 0; i < names.size(); ++i) {
    if (out.interruptedBy()) return std::nullopt;  // the run removes the set
    const IoStatus status =
        out.placeMail(memory.fileText(names[i]), (*targets)[i]);
    if (!status.ok()) {
      for (const std::string& name : placed) out.remove(name);
      out.finishSet();
      refuse(io,
             "cannot write " + out.shown((*targets)[i]) + ": " + status.detail);
      return std::nullopt;
    }
    placed.push_back((*targets)[i]);
  }
  out.finishSet();
  return targets;
}

// How FILE differs from the file the report is for, by name, size and time
// stamp; empty when it does not. A size or time stamp of 0 in the report
// is unknown and differs from nothing, and so is the name of standard input.
std::string mismatch(const ToolIo& io, const FoundReport& report,
                     const std::string& path, const HostFile& file) {
  const std::string name = hostFileName(io, path);
  const int32_t size = static_cast<int32_t>(file.bytes.size());
  std::vector<std::string> differences;
  if (path != kStandardInput && !equalsIgnoringCase(report.line.name, name)) {
    differences.push_back("the report is for " +
                          printableName(report.line.name) + ", not " +
                          printableName(name));
  }
  if (report.line.size != 0 && report.line.size != size) {
    differences.push_back("the report's file has " +
                          plural(report.line.size, "byte", "bytes") + ", " +
                          shownInput(path) + " " + std::to_string(size));
  }
  if (report.time != 0 && report.time != file.time) {
    differences.push_back("the report's file is dated " +
                          formatFileTime(report.time) + ", " +
                          shownInput(path) + " " +
                          formatFileTime(file.time) +
                          " (a receiver takes a correction only with the "
                          "time stamp of the file it has)");
  }
  std::string text;
  for (const std::string& difference : differences) {
    text += (text.empty() ? "" : "; ") + difference;
  }
  return text;
}

}  // namespace

int runCorrect(const CommandLine& line, OutputDirectory& out, ToolIo& io) {
  const std::string& path = line.files[0];
  const std::string& reportPath = line.files[1];
  HostFile file;
  HostFile reportFile;
  std::string error;
  if (!readInput(io, path, kMaxSentFileBytes, &file, &error)) {
    refuse(io, "cannot read " + shownInput(path) + ": " + error);
    return kExitBadUse;
  }
  if (!readInput(io, reportPath, kMaxInputBytes, &reportFile, &error)) {
    refuse(io, "cannot read " + shownInput(reportPath) + ": " + error);
    return kExitBadUse;
  }
  out.protect(file.identity);
  out.protect(reportFile.identity);
  normaliseLineEnds(&reportFile.bytes);
  const int32_t bodySize = static_cast<int32_t>(
      std::min<size_t>(reportFile.bytes.size(), INT32_MAX));
  MemoryFileSystem memory;
  memory.setFile(kReportName, std::move(reportFile.bytes));

  int damaged = 0;
  std::vector<FoundReport> reports = findReports(memory, &damaged);
  const std::string name = hostFileName(io, path);
  std::optional<FoundReport> report =
      chooseReport(std::move(reports), damaged, name, reportPath, io);
  if (!report) return kExitNotDone;
  const int32_t fileSize = static_cast<int32_t>(file.bytes.size());
  const Request request = walkRequest(memory, *report, fileSize);
  if (!reportFits(*report, request, io)) return kExitNotDone;
  if (const std::string differs = mismatch(io, *report, path, file);
      !differs.empty()) {
    if (!line.force) {
      refuse(io, shownInput(path) + " does not match the report: " +
                     differs + "; nothing written (--force writes it anyway)");
      return kExitNotDone;
    }
    note(io, shownInput(path) + " does not match the report: " + differs +
                 "; writing the correction anyway (--force)");
  }
  if (!linesFitFile(request, path, io)) return kExitNotDone;

  const std::string reportName = lowerCase(report->line.name);
  const std::string base(cutAtFirstDot(reportName));
  const std::string textLines =
      correctionTextLines(upperCase(base) + ".COR", reportName, fileSize,
                          report->line.linesPerPart, file.time);
  memory.setFile("source", std::move(file.bytes));
  std::unique_ptr<File> source =
      openMemoryFile(memory, "source", OpenMode::kRead, Translation::kBinary);
  std::unique_ptr<File> in =
      openMemoryFile(memory, kReportName, OpenMode::kRead, Translation::kText);
  ReportLine ignored;
  MemoryCorrection sink(memory, base);
  // The size limit is the part size a server with its defaults has for a
  // request the size of the report.
  const int32_t sizeLimit =
      requestPartSize(kDefaultPartSize, kDefaultMinPartSize, bodySize).partSize;
  if (!source || !in || !in->seek(report->offset) ||
      !findReportLine(*in, &ignored) ||
      !writeCorrectionText(*in, *source, fileSize, report->line.linesPerPart,
                           textLines, sizeLimit, sink) ||
      !sink.finish()) {
    refuse(io, "the correction could not be made");
    return kExitBadUse;
  }
  std::optional<std::vector<std::string>> written =
      correctionThere(memory, sink.names(), out);
  const bool there = written.has_value();
  if (!there) written = placeCorrection(memory, sink.names(), out, io);
  if (!written) return kExitBadUse;

  std::vector<std::string> shown;
  std::vector<std::string> titles;
  for (size_t i = 0; i < written->size(); ++i) {
    shown.push_back(out.shown(out.nameOnDisk((*written)[i])));
    titles.push_back(printableName(report->directory) +
                     upperCase(sink.names()[i]));
    noteWritten(io, {WrittenFile::Kind::kCorrection, out.nameOnDisk((*written)[i]),
                     titles.back(), printableName(report->sender)});
  }
  say(io, (there ? listed(shown) + (shown.size() == 1 ? " holds" : " hold") +
                       " this correction already"
                 : "wrote " + listed(shown)) +
              ": " + plural(request.lines, "line", "lines") + " of " +
              plural(request.parts, "part", "parts") + " of " + reportName);
  say(io, "send " + std::string(written->size() == 1 ? "it" : "them") + " to " +
              (report->sender.empty() ? std::string("the station that sent "
                                                    "the report")
                                      : printableName(report->sender)) +
              ", titled " + listed(titles));
  return kExitDone;
}

}  // namespace kolvex::tool
