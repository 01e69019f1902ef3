// Whether a file name taken from an uploaded header may be stored or written.
#ifndef KOLVEX_DECODER_HEADER_NAME_H_
#define KOLVEX_DECODER_HEADER_NAME_H_

#include <string_view>

namespace kolvex {

// True for a header file name that could lead a path out of the storage or
// file directory, or that names nothing (see isUnsafeHeaderName), and for
// the names of the server's work files, which a later run would overwrite.
bool isUnsafeFileName(std::string_view name);

}  // namespace kolvex

#endif  // KOLVEX_DECODER_HEADER_NAME_H_
