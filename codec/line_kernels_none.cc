// Where the target has no vector kernels (a browser, another processor,
// a compiler without the intrinsics): the portable set alone.
#include "codec/line_kernels.h"

namespace kolvex {
namespace line_kernels {

const Kernels* const kVectorKernels = nullptr;

}  // namespace line_kernels
}  // namespace kolvex
