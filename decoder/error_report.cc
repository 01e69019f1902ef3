#include "decoder/error_report.h"

#include <memory>
#include <string_view>

#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/host.h"
#include "server/run_context.h"
#include "server/spool.h"

namespace kolvex {

namespace {

constexpr char kExplanation[] =
    "Kolvex V3.1 has detected an error in your 7+ file\n"
    "Please send the server a correction report to adress\n"
    "Noted in 7PFrom field. Thank you and 73\n\n";

// The report's title and the name on its " go_text." line.
struct ReportNames {
  std::string title;
  std::string textName;
};

ReportNames reportNames(const RunContext& run, const std::string& reportName) {
  if (!run.destination) return {run.titleDir + reportName, reportName};
  const std::string& destination = *run.destination;
  return {std::string(cutAtLastDot(destination)) + ".err",
          std::string(fileNamePart(destination))};
}

// Lines 1 to 7 of the report, then the reopening that marks where its
// section CRC begins, then the report line.
void beginReport(RunContext& run, ErrorReport& report) {
  const std::string reportName = report.baseName + ".err";
  const ReportNames names = reportNames(run, reportName);
  writeReportHead(run, names.title, reportName, kExplanation, names.textName);

  int32_t offset = 0;
  if (!reopenSpool(run, &offset).ok() || !run.spool) return;
  report.reportOffset = offset;
  report.reportWritten = true;
  writeReportLine(*run.spool, {report.fileName, report.linesPerPart,
                               report.longName, report.fileSize});
}

// The spool stream while the report's head stands in it; null otherwise.
File* reportStream(RunContext& run, const ErrorReport& report) {
  return report.reportWritten ? run.spool.get() : nullptr;
}

void appendMarkerLine(RunContext& run, const ErrorReport& report) {
  std::unique_ptr<File> marker;
  const std::string path = run.storageDirectory + report.baseName + ".SRV";
  if (!openFile(run.fileSystem, path, OpenMode::kAppend, Translation::kText,
                kDefaultBufferSize, &marker)
           .ok()) {
    return;
  }
  const CalendarDate today = run.host.today();
  marker->print("Error report sent [%d-%d-%d]\n", today.year, today.month,
                today.day);
  (void)marker->close();
}

}  // namespace

void writeReportHead(RunContext& run, const std::string& title,
                     const std::string& reportName,
                     std::string_view explanation,
                     const std::string& textName) {
  writeEnvelope(run);
  File& spool = *run.spool;
  spool.print("%s\n\n", title.c_str());
  if (run.destination) {
    spool.print("Destination: %s%s\n", run.titleDir.c_str(),
                reportName.c_str());
  }
  spool.write(explanation);
  spool.print("7PFrom: %s@%s\n", run.serverName.c_str(), run.ownBbs.c_str());
  if (!run.passText.empty()) spool.print("Pass: %s\n", run.passText.c_str());
  writeTextStart(spool, textName);
}

void beginPartList(ErrorReport& report) { report.list.beginPart(); }

void reportMissing(RunContext& run, ErrorReport& report, int part, int first,
                   int last) {
  // The state moves on even when the report cannot be written, so that the
  // join never mistakes a walk with missing lines for a complete one.
  if (!report.reportStarted) {
    report.reportStarted = true;
    if (run.spool) {
      report.start = markSpool(run);
      beginReport(run, report);
    }
  }
  report.list.addMissing(reportStream(run, report), part, first, last);
}

void endPartList(RunContext& run, ErrorReport& report) {
  report.list.endPart(reportStream(run, report));
}

// A report that could not be written whole is taken back from the spool
// file: the BBS would take the next messages for the rest of it.
void takeBackReport(RunContext& run, ErrorReport& report) {
  if (report.start.size >= 0) (void)rewindSpool(run, report.start);
}

void finishReport(RunContext& run, ErrorReport& report, FileTime footerTime) {
  // Without its head in the spool file there is no report to end, and a
  // section CRC from nowhere would land after another message.
  if (!report.reportWritten || !run.spool) {
    takeBackReport(run, report);
    return;
  }
  writeReportEnd(*run.spool, footerTime);
  if (!closeSpool(run).ok()) {
    takeBackReport(run, report);
    return;
  }
  // A report whose start or end line cannot be found goes out without CRC.
  std::string ignored;
  (void)appendReportCrc(run.fileSystem, run.spoolPath, report.reportOffset,
                        &ignored);
  if (!openSpool(run).ok()) {
    takeBackReport(run, report);
    return;
  }
  run.spool->write(kTextEnd);
  run.spool->write("/EX\n");
  if (completeMessage(run, report.start)) appendMarkerLine(run, report);
}

void abortReport(RunContext& run, ErrorReport& report) {
  if (!report.reportWritten || !run.spool) {
    if (report.reportStarted) takeBackReport(run, report);
    return;
  }
  run.spool->write("\n/EX\n");
  (void)completeMessage(run, report.start);
}

}  // namespace kolvex
