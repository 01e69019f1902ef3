#include "server/work_files.h"

#include "platform/dos_path.h"

namespace kolvex {

bool isWorkFileName(std::string_view name) {
  for (const char* workFile :
       {kJoinWorkFile, kCorrectionWorkFile, kStoreWorkFile, kPathTestName}) {
    if (equalsIgnoringCase(name, workFile)) return true;
  }
  return false;
}

}  // namespace kolvex
