// Writing the 7PLUS text of one part: its header line, its data lines and
// its footer line.
#ifndef KOLVEX_SEVENPLUS_PART_WRITER_H_
#define KOLVEX_SEVENPLUS_PART_WRITER_H_

#include <string_view>

#include "codec/line_format.h"
#include "platform/dos_time.h"
#include "sevenplus/part_names.h"
#include "sevenplus/part_plan.h"

namespace kolvex {

class File;

// The header line of part `part` (69 characters and an LF in `line`), with
// its checks, as writePartText writes it.
void formHeaderLine(const PartPlan& plan, const FileNames& names, int part,
                    LineBuffer& line);
// A footer line for `text`, cut at its field's width, with its checks.
void formFooterLine(std::string_view text, LineBuffer& line);

// True when the header name and every footer text of the file fit their
// fields (a destination can make them longer).
bool namesFit(const FileNames& names, const PartPlan& plan, FileTime time);

// Writes the text of part `part` (1 to partCount): the header line, the
// data lines of the next partBytes bytes of `source` (the file as far as it
// goes in a file of one part), and the footer line with the time stamp,
// every line with an LF. Write and read errors stay on the two streams.
void writePartText(const PartPlan& plan, const FileNames& names, FileTime time,
                   int part, File& source, File& out);

}  // namespace kolvex

#endif  // KOLVEX_SEVENPLUS_PART_WRITER_H_
