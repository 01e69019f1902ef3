/*
 * Builds the messages that go into the spool for an upload still waiting, and dates the marker
 * file that records them. writeReminder copies the uploader's reply fields into the run, marks the
 * spool, then writes the head, the report section and the end in that order; a sysop message
 * follows the same mark and finish. The run's spool stream is shared state that gets closed and
 * reopened on the way, so its pointer must be read afresh after those steps. A reminder that fails
 * midway is rewound to its mark.
 */
#include "tools/kolvexctl/reminder_writer.h"

#include <memory>

#include "decoder/error_report.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/system_log.h"
#include "server/run_context.h"
#include "server/spool.h"
#include "server/upload_record.h"
#include "sevenplus/report_writer.h"

namespace kolvex::ctl {

namespace {

// The closing blank line sets the text apart from the 7PFrom line that follows it in the message.
constexpr char kReminderText[] =
    "Kolvex V3.1 still waits for parts of your 7+ file\n"
    "Please send the server a correction for the lines listed below to\n"
    "the address noted in the 7PFrom field. Thank you and 73\n\n";

// Cuts at the first dot, so REP.ZIP gives "rep" and A.B.ZIP gives "a". Report and marker names
// both build on it.
std::string baseNameOf(std::string_view fileName) {
  return lowerCase(cutAtFirstDot(fileName));
}


// Lines up to the " go_text." line; then the reopening that marks where
// the section CRC begins. False when the spool stream failed.
bool writeReminderHead(RunContext& run, const StoredUpload& upload,
                       int32_t* sectionStart) {
  const std::string reportName = baseNameOf(upload.fileName) + ".err";
  const ReminderNames names = reminderNames(*upload.uploader, upload.fileName);
  writeReportHead(run, names.title, reportName, kReminderText, names.textName);
  // The reopening yields the offset where the checked section begins; callers dereference the
  // stream next, so a null one counts as failure too.
  return reopenSpool(run, sectionStart).ok() && run.spool != nullptr;
}

// Ranges include both ends: {4, 4} in part 3 comes out as "03" and then "004 FFF". The list keeps
// state between calls, so each part needs its beginPart and endPart.
void writeLinesAskedFor(File& spool, const RemindChoice& choice) {
  MissingLineList list;
  for (const PartLines& part : choice.lines) {
    list.beginPart();
    for (const LineRange& range : part.lines) {
      list.addMissing(&spool, part.part, range.first, range.last);
    }
    list.endPart(&spool);
  }
}

// The report's end: time stamp and "00", its CRC, the text end.
bool writeReminderEnd(RunContext& run, const StoredUpload& upload,
                      int32_t sectionStart) {
  writeReportEnd(*run.spool, upload.footerTime);
  // The CRC is appended through the file's path, so the stream is closed first to have the whole
  // section in the file. Reopening afterwards puts the text end behind the CRC line and outside
  // what it covers.
  if (!closeSpool(run).ok()) return false;
  std::string ignored;
  const bool crc = appendReportCrc(run.fileSystem, run.spoolPath, sectionStart,
                                   &ignored) == 0;
  if (!openSpool(run).ok()) return false;
  run.spool->write(kTextEnd);
  run.spool->write("/EX\n");
  // A failed CRC still gets its text end, but the false returned here makes endMessage take the
  // message back.
  return crc;
}

// Takes back a message that could not be written whole.
bool endMessage(RunContext& run, const SpoolMark& start, bool whole) {
  if (!whole) {
    // A negative size means there is no position to go back to, so nothing is rewound.
    if (start.size >= 0) (void)rewindSpool(run, start);
    return false;
  }
  return completeMessage(run, start);
}

}  // namespace

ReminderNames reminderNames(const UploaderInfo& uploader,
                            std::string_view fileName) {
  const std::string reportName = baseNameOf(fileName) + ".err";
  if (!uploader.destination) {
    return {uploader.titleDir + reportName, reportName};
  }
  const std::string& destination = *uploader.destination;
  // With a destination of \BIN\REP.ZIP the title is \BIN\REP.err, while the text name stays
  // REP.ZIP.
  return {std::string(cutAtLastDot(destination)) + ".err",
          std::string(fileNamePart(destination))};
}

bool writeReminder(RunContext& run, const RemindChoice& choice) {
  const StoredUpload& upload = *choice.upload;
  // Refused before the mark, so the spool is untouched.
  if (!upload.uploader || !run.spool) return false;
  copyReplyFields(*upload.uploader, run);
  const SpoolMark start = markSpool(run);
  int32_t sectionStart = 0;
  if (!writeReminderHead(run, upload, &sectionStart)) {
    return endMessage(run, start, false);
  }
  writeReportLine(*run.spool, {upload.fileName, upload.linesPerPart,
                               upload.longName, upload.fileSize});
  writeLinesAskedFor(*run.spool, choice);
  return endMessage(run, start, writeReminderEnd(run, upload, sectionStart));
}

bool writeSysopMessage(RunContext& run, const RemindChoice& choice) {
  const StoredUpload& upload = *choice.upload;
  if (!run.spool) return false;
  // writeEnvelopeTo gets only an address, so the type has to be set on the run beforehand.
  run.replyType = 'P';
  const SpoolMark start = markSpool(run);
  writeEnvelopeTo(run, run.sysopCall, run.ownBbs);
  File& spool = *run.spool;
  spool.print("Kolvex V3.1: upload %s is not reminded\n\n",
              printableText(upload.stem).c_str());
  spool.print("The upload %s (%s, %ld bytes, %d parts) waits in %s.\n",
              printableText(upload.stem).c_str(),
              printableText(upload.fileName).c_str(),
              static_cast<long>(upload.fileSize), upload.totalParts,
              printableText(run.storageDirectory).c_str());
  if (upload.uploader) {
    spool.print("Uploader: %s@%s\n",
                printableText(upload.uploader->replyTo).c_str(),
                printableText(upload.uploader->replyAt).c_str());
  } else {
    spool.write("Uploader: unknown\n");
  }
  spool.print("Missing: %s\n", missingText(upload).c_str());
  spool.print("Reminders sent: %d\n", upload.remindersSent);
  spool.print("Not reminded: %s\n", printableText(choice.why).c_str());
  spool.write(
      "It is not reminded again; kolvexctl clean removes it when it is old.\n");
  spool.write("/EX\n");
  return endMessage(run, start, true);
}

// The kind brings its own opening bracket: "Reminder sent [" becomes "Reminder sent [2026-12-30]".
// Month and day are not padded. Appending keeps the earlier lines, and success is judged by the
// close.
std::string appendMarkerLine(RunContext& run, const StoredUpload& upload,
                             std::string_view kind, const CalendarDate& today) {
  const std::string path =
      run.storageDirectory + baseNameOf(upload.fileName) + ".SRV";
  std::unique_ptr<File> marker;
  const IoStatus opened = openFile(run.fileSystem, path, OpenMode::kAppend,
                                   Translation::kText, kDefaultBufferSize,
                                   &marker);
  if (!opened.ok()) return opened.detail;
  marker->write(kind);
  marker->print("%d-%d-%d]\n", today.year, today.month, today.day);
  const IoStatus closed = marker->close();
  return closed.ok() ? std::string() : closed.detail;
}

}  // namespace kolvex::ctl
