// The user's texts as the tool shows and reads them, on every host.
#ifndef KOLVEX_TOOLS_KOLVEX7P_HOST_FILES_H_
#define KOLVEX_TOOLS_KOLVEX7P_HOST_FILES_H_

#include <string>
#include <string_view>

#include "platform/dos_time.h"
#include "tools/kolvex7p/tool_host.h"

namespace kolvex::tool {

// Every CR LF pair, and every CR alone, read as one LF: text saved on any
// system, or captured from a terminal, reads like text with LF line ends.
void normaliseLineEnds(std::string* text);

// "1995-03-05 12:00:00", or "undated" for 0.
std::string formatFileTime(FileTime time);

// The name with every control byte (below 0x20, and 0x7F to 0x9F) shown as
// \xNN, so that a name from outside cannot steer the terminal.
std::string printableName(std::string_view name);

}  // namespace kolvex::tool

#endif  // KOLVEX_TOOLS_KOLVEX7P_HOST_FILES_H_
