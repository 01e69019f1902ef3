// Who sent an upload, kept beside its stored files until it is joined, and
// the journal of the files joined.
#ifndef KOLVEX_DECODER_UPLOAD_KEEPER_H_
#define KOLVEX_DECODER_UPLOAD_KEEPER_H_

#include <string_view>

#include "platform/dos_time.h"
#include "platform/file_system.h"
#include "server/upload_record.h"

namespace kolvex {

struct RunContext;

// The record of the message this run stores under `title`'s base name:
// where an error report of this run would go, and what it would carry.
// An address that could split an envelope line is left empty.
UploaderRecord uploaderRecordOf(RunContext& run, std::string_view title);
// Appends it to the upload's record file (NAME.UPL, mode 0600, synced).
// On failure the log learns why (never the pass text).
[[nodiscard]] IoStatus keepUploader(RunContext& run, std::string_view title);

// After a successful join, once the joined file is durable and before the
// upload's files go: the file joins the journal. A journal that cannot be
// written costs the log a line, never the join.
void journalJoinedFile(RunContext& run, std::string_view headerFileName,
                       int32_t fileSize, FileTime time);
// Then, with the upload's other files: its record and its held lines go,
// under the stem of the header's name and, when it differs, of the
// message's title.
void forgetJoinedUpload(RunContext& run, std::string_view headerBaseName);

}  // namespace kolvex

#endif  // KOLVEX_DECODER_UPLOAD_KEEPER_H_
