/*
 * Writes what a gathered file yields: its decoded bytes, or the error report that asks for its
 * missing lines. The report's steps must keep their order: the section is written and the file
 * closed, the CRC is appended by path, and only then is the file opened again for the text end
 * line. A failed step returns at once and leaves in place what was written so far.
 */
#include "sevenplus/gathered_output.h"

#include <memory>

#include "platform/dos_path.h"
#include "platform/file.h"
#include "sevenplus/report_writer.h"

namespace kolvex {

namespace {

IoStatus closeFile(std::unique_ptr<File>& file) {
  const IoStatus status = file->close();
  file.reset();
  return status;
}

// The text start and the report's section, up to its "00" line; *offset is
// where the section begins.
void writeReportSection(File& out, const GatheredFile& file, int64_t* offset) {
  writeTextStart(out, errorReportName(file));
  *offset = out.tell();
  const PartHeader& header = file.header;
  writeReportLine(out, {header.fileName, header.linesPerPart, file.longName,
                        header.fileSize});
  MissingLineList list;
  // 0 stands for no part yet, since parts count from 1. The runs must come grouped by part: a
  // change of number closes the list before it, and the last list is closed after the loop.
  int part = 0;
  for (const MissingRun& run : file.missingRuns()) {
    if (run.part != part) {
      if (part != 0) list.endPart(&out);
      part = run.part;
      list.beginPart();
    }
    list.addMissing(&out, run.part, run.first, run.last);
  }
  if (part != 0) list.endPart(&out);
  writeReportEnd(out, file.time);
}

}  // namespace

// A file of 5570 bytes gives 89 lines of 62 bytes and a last one cut to 52.
void writeDecodedFile(const GatheredFile& file, File& out) {
  (void)visitDecodedBytes(file, [&out](std::string_view bytes) {
    out.write(bytes);
    return true;
  });
}

std::string errorReportName(const GatheredFile& file) {
  return lowerCase(cutAtFirstDot(file.header.fileName)) + ".err";
}

IoStatus writeErrorReportFile(FileSystem& fileSystem, std::string_view path,
                              const GatheredFile& file) {
  std::unique_ptr<File> out;
  IoStatus status = openFile(fileSystem, path, OpenMode::kWrite,
                             Translation::kText, kDefaultBufferSize, &out);
  if (!status.ok()) return status;
  int64_t offset = 0;
  writeReportSection(*out, file, &offset);
  status = closeFile(out);
  if (!status.ok()) return status;
  std::string crcError;
  if (appendReportCrc(fileSystem, path, static_cast<int32_t>(offset),
                      &crcError) != 0) {
    if (crcError.ends_with('\n')) crcError.pop_back();
    return IoStatus::failure(IoCode::kError,
                             std::string(path) + ": " + crcError);
  }
  status = openFile(fileSystem, path, OpenMode::kAppend, Translation::kText,
                    kDefaultBufferSize, &out);
  if (!status.ok()) return status;
  out->write(kTextEnd);
  return closeFile(out);
}

}  // namespace kolvex
