/*
 * Refuses a name when either the path or work-file check does.
 */
#include "decoder/header_name.h"

#include "server/work_files.h"
#include "sevenplus/part_header.h"

namespace kolvex {

bool isUnsafeFileName(std::string_view name) {
  return isUnsafeHeaderName(name) || isWorkFileName(name);
}

}  // namespace kolvex
