// The lines of corrections that came while parts of an upload were
// missing: kept for the upload as they come (NAME.HLD), built into the
// parts that never came, and given to the join that follows.
#ifndef KOLVEX_DECODER_HELD_LINES_H_
#define KOLVEX_DECODER_HELD_LINES_H_

#include <string_view>

namespace kolvex {

struct RunContext;

// Called once the message `title` is stored. When it is a correction and
// parts of its upload are missing, its checked lines (the section CRC
// fits) are kept for the upload, unless it is for another version of the
// file than the stored parts. Then every missing part whose lines are all
// held is built and stored. Returns the parts built. Nothing of this is
// answered; what cannot be written is left for the next message and told
// to the log.
int keepAndRebuild(RunContext& run, std::string_view title);

// At the start of the join of the upload `stem`: when lines are held for
// it, those that fit the stored parts are applied as a correction is (the
// stored parts are written anew with them), and true is returned: the
// join follows whatever correction message completed the upload. The
// input stream is left closed.
bool applyHeldLines(RunContext& run, std::string_view stem);

}  // namespace kolvex

#endif  // KOLVEX_DECODER_HELD_LINES_H_
