/*
 * Writes a 7PLUS error report piece by piece to an open stream: text start, report line, part
 * lists and end lines, in that order. appendReportCrc then works on the file by its path, so the
 * stream must be closed first.
 */
#include "sevenplus/report_writer.h"

#include "codec/section_crc.h"
#include "platform/dos_path.h"
#include "platform/file.h"

namespace kolvex {

namespace {

constexpr int kNumbersPerLine = 18;
constexpr int kEndOfPartList = 0xFFF;

}  // namespace

void writeTextStart(File& out, std::string_view name) {
  out.print(" go_text. %s\n", upperCase(name).c_str());
}

void writeReportLine(File& out, const ReportHead& head) {
  out.print("7PLUS error report: %s %03X", upperCase(head.fileName).c_str(),
            head.linesPerPart);
  if (!head.longName.empty()) {
    out.print(" /%s/", std::string(head.longName).c_str());
  }
  out.print(" %ld\n", static_cast<long>(head.fileSize));
}

void MissingLineList::addMissing(File* out, int part, int first, int last) {
  // The part number is put off until a line is missing, so a complete part leaves no trace in the
  // report.
  if (!partListed_) {
    partListed_ = true;
    if (out) out->print("%02X\n", static_cast<unsigned>(part));
  }
  for (int line = first; line <= last; ++line) {
    ++missingCount_;
    if (!out) continue;
    out->print("%03X ", static_cast<unsigned>(line));
    if (missingCount_ % kNumbersPerLine == 0) out->putChar('\n');
  }
}

void MissingLineList::endPart(File* out) {
  if (missingCount_ > 0 && out) out->print("%03X\n", kEndOfPartList);
}

void writeReportEnd(File& out, FileTime footerTime) {
  out.print("[%lX]\n00\n", static_cast<unsigned long>(footerTime));
}

int16_t appendReportCrc(FileSystem& fileSystem, std::string_view path,
                        int32_t startOffset, std::string* errorText) {
  return sectionCrc(fileSystem, path, "7P", "00\n", kSectionAppend, startOffset,
                    errorText);
}

}  // namespace kolvex
