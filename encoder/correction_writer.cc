#include "encoder/correction_writer.h"

#include <string>

#include "codec/line_format.h"
#include "encoder/message_lines.h"
#include "platform/dos_path.h"
#include "server/run_context.h"
#include "server/spool.h"
#include "sevenplus/correction_writer.h"
#include "sevenplus/part_names.h"
#include "sevenplus/report_reader.h"

namespace kolvex {

namespace {

// The correction's messages in the spool file: each opens with the message
// head, and its section CRC is computed over the spool file.
class SpoolCorrection : public CorrectionSink {
 public:
  SpoolCorrection(RunContext& run, std::string correctionName,
                  std::string continuationBase)
      : run_(run),
        correctionName_(std::move(correctionName)),
        continuationBase_(std::move(continuationBase)) {}

  // The first message's head, and the reopening that marks where its
  // section begins.
  bool beginFirst(const std::string& title) {
    writeMessageHead(run_, title, correctionName_);
    return reopenSpool(run_, &sectionStart_).ok();
  }

  File& text() override { return *run_.spool; }

  // A failing CRC leaves the message without its CRC line; a failing write
  // or reopening stops the correction.
  bool endSection() override {
    if (!closeSpool(run_).ok()) return false;
    std::string crcError;
    (void)appendCorrectionCrc(run_.fileSystem, run_.spoolPath, sectionStart_,
                              &crcError);
    return reopenSpool(run_, &sectionStart_).ok();
  }

  // A write error here shows when the correction's last message is
  // flushed.
  bool beginContinuation(int number) override {
    ++run_.facts.parts;
    run_.spool->write("/EX\n");
    writeMessageHead(run_, continuationBase_ + continuationExtension(number),
                     correctionName_);
    sectionStart_ = static_cast<int32_t>(run_.spool->tell());
    return true;
  }

 private:
  RunContext& run_;
  std::string correctionName_;    // NAME.COR
  std::string continuationBase_;  // directory of the first title + name
  int32_t sectionStart_ = 0;
};

// Checks the report's section CRC from where the driver left the input, and
// opens the request message again on run.input.
StatusCode reopenReport(RunContext& run) {
  const int64_t position = run.input ? run.input->tell() : 0;
  run.closeInput();
  std::string crcError;
  if (verifyReportCrc(run.fileSystem, run.inputPath,
                      static_cast<int32_t>(position), &crcError) != 0) {
    run.errorText = "Error file has invalid header\n";
    return kInternalFailure;
  }
  if (!openFile(run.fileSystem, run.inputPath, OpenMode::kRead,
                Translation::kText, kDefaultBufferSize, &run.input)
           .ok()) {
    run.errorText = "Unable to reopen file\n This should never happen\n";
    return kInternalFailure;
  }
  return kSuccess;
}

// Reads up to the report line and takes its fields.
StatusCode readReportLine(RunContext& run, ReportLine* report) {
  if (findReportLine(*run.input, report)) return kSuccess;
  run.errorText = "Error file has invalid header\n";
  return kInternalFailure;
}

// The messages of the correction, from the first one's title to "/EX".
StatusCode writeCorrectionMessages(RunContext& run, SpoolCorrection& sink,
                                   const std::string& firstTitle,
                                   SourceFile& source, uint16_t linesPerPart,
                                   const std::string& textLines) {
  run.facts.bytes = source.size;
  run.facts.parts = 1;
  if (!sink.beginFirst(firstTitle)) return kWriteError;
  if (!writeCorrectionText(*run.input, *source.file, source.size, linesPerPart,
                           textLines, run.partSize, sink)) {
    return kWriteError;
  }
  return endMessage(run);
}

// The missing lines that the report lists from `listStart` on: the lines
// the correction carries, for the log. The first line past the file's end
// ends the correction, so it ends the count too.
int32_t countListedLines(File& report, int64_t listStart,
                         uint16_t linesPerPart, int32_t fileSize) {
  if (!report.seek(listStart)) return 0;
  RequestedLineWalk walk(report, linesPerPart, fileSize);
  if (!walk.start()) return 0;
  int32_t count = 0;
  bool newPart = false;
  while (walk.next(&newPart) && walk.liesInFile()) ++count;
  return count;
}

// A correction sends lines of the file as a request sends the file, so its
// source passes the same name test. A separator or drive in the report's
// name would lead the source path out of the request's directory.
StatusCode checkSourceName(RunContext& run, std::string_view reportName,
                           const std::string& sourcePath) {
  const bool leadsAway =
      reportName.find_first_of("\\/:") != std::string_view::npos;
  if (leadsAway || !isDosFileName(fileNamePart(sourcePath))) {
    run.errorText = sourcePath + " is not a DOS 8.3 file name\n";
    return kSettingRefused;
  }
  return kSuccess;
}

}  // namespace

StatusCode writeCorrection(RunContext& run, std::string_view path) {
  StatusCode status = reopenReport(run);
  ReportLine report;
  if (status == kSuccess) status = readReportLine(run, &report);
  if (status != kSuccess) return status;

  const std::string reportName = lowerCase(report.name);
  std::string sourcePath(cutAtLastDot(path));
  sourcePath += fromLastDot(reportName);
  status = checkSourceName(run, reportName, sourcePath);
  if (status != kSuccess) return status;
  SourceFile source;
  status = openSource(run, sourcePath, kLineDataBytes, &source);
  if (status != kSuccess) return status;
  if (report.size != 0 && report.size != source.size) {
    run.errorText = "Size is not the same\n";
    return kInternalFailure;
  }

  status = checkDestinationIsOneWord(run);
  if (status != kSuccess) return status;
  const std::string name = upperCase(cutAtFirstDot(fileNamePart(sourcePath)));
  const std::string correctionName = name + ".COR";
  const std::string firstTitle =
      run.destination ? std::string(cutAtLastDot(*run.destination)) + ".COR"
                      : correctionName;
  SpoolCorrection sink(run, correctionName,
                       std::string(directoryPart(firstTitle)) +
                           std::string(cutAtLastDot(reportName)));
  const std::string textLines =
      correctionTextLines(correctionName, reportName, source.size,
                          report.linesPerPart, source.time);

  const int64_t listStart = run.input->tell();
  status = appendMessage(run, [&] {
    return writeCorrectionMessages(run, sink, firstTitle, source,
                                   report.linesPerPart, textLines);
  });
  if (status != kSuccess) return status;
  if (source.file->hasError()) {
    run.errorText = sourcePath + " could not be read\n";
    return kInternalFailure;
  }
  run.facts.linesMissing = countListedLines(*run.input, listStart,
                                            report.linesPerPart, source.size);
  return kSuccess;
}

}  // namespace kolvex
