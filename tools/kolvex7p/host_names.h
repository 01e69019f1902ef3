// Names as a host other than POSIX must have them: a name's bytes as
// Unicode text, and the names Windows cannot hold. Portable, so that they
// are tested on every host.
#ifndef KOLVEX_TOOLS_KOLVEX7P_HOST_NAMES_H_
#define KOLVEX_TOOLS_KOLVEX7P_HOST_NAMES_H_

#include <string>
#include <string_view>

namespace kolvex::tool {

// True when `bytes` are well-formed UTF-8 (no overlong form, surrogate or
// code point past U+10FFFF).
bool isUtf8(std::string_view bytes);

// A name's bytes as UTF-8 text: bytes that are UTF-8 already stay as they
// are (a command line's, a header written on a modern system); any other
// bytes are code page 437, the DOS era's, and each becomes its character.
std::string nameAsUtf8(std::string_view bytes);

// True for a file name that Windows cannot hold as it is: a device name
// (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to COM9, LPT1 to LPT9, and
// COM and LPT with a superscript 1, 2 or 3, in UTF-8 or code page 437) with
// or without an extension, in any case; a trailing dot or blank; or any of
// < > : " | ? *.
bool isWindowsReservedName(std::string_view name);

}  // namespace kolvex::tool

#endif  // KOLVEX_TOOLS_KOLVEX7P_HOST_NAMES_H_
