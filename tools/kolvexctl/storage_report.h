// The storage report and the clean-up of stale uploads.
#ifndef KOLVEX_TOOLS_KOLVEXCTL_STORAGE_REPORT_H_
#define KOLVEX_TOOLS_KOLVEXCTL_STORAGE_REPORT_H_

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "tools/kolvexctl/storage_scan.h"

namespace kolvex::ctl {

inline constexpr int64_t kSecondsPerDay = 24 * 60 * 60;

// "3 days", "5 hours", "1 minute", "0 minutes".
std::string describeAge(int64_t seconds);

// The report: a line on the directory, then for each upload a line with
// its file, size and parts, and indented lines for what else is known of
// it; then the entries of no upload. With `olderThan`, only the uploads
// older than that many seconds at `now`.
std::string formatStorage(const StorageListing& listing, std::time_t now,
                          std::optional<int64_t> olderThan);

// The uploads older than `olderThan` seconds at `now`.
std::vector<const StoredUpload*> staleUploads(const StorageListing& listing,
                                              std::time_t now,
                                              int64_t olderThan);

// What the removal of one upload did.
struct Removal {
  int removed = 0;      // files removed (or, in a dry run, to be removed)
  int left = 0;         // files left: not regular, or not removable
  std::string failure;  // the first file that could not be removed, and why
};

// Removes every stored file of the upload, whole: each regular file of
// it, by its name in the listed directory. Says on *out what it removed
// ("removed PATH"), and what it left and why ("left PATH: why"). A dry
// run removes nothing and says "would remove PATH".
Removal removeUpload(const StorageListing& listing, const StoredUpload& upload,
                     bool dryRun, std::string* out);

// removeUpload for each; false when a file could not be removed.
bool removeUploads(const StorageListing& listing,
                   const std::vector<const StoredUpload*>& uploads,
                   std::string* out);

// What a clean-up of `removed` leaves of the listing and why, one line
// each: "left NAME: its newest file is 3 days old" for every other upload,
// "left PATH: why" for every entry of no upload.
std::string describeLeft(const StorageListing& listing,
                         const std::vector<const StoredUpload*>& removed,
                         std::time_t now);

}  // namespace kolvex::ctl

#endif  // KOLVEX_TOOLS_KOLVEXCTL_STORAGE_REPORT_H_
