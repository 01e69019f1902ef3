#include "decoder/joiner.h"

#include "driver/run_context.h"

namespace kolvex {

// Placeholders until the decoder lands.
StatusCode joinUpload(RunContext& run, std::string_view) {
  run.errorText = "Decoder not built\n";
  return kInternalFailure;
}

StatusCode joinParts(RunContext& run, std::string_view) {
  run.errorText = "Decoder not built\n";
  return kInternalFailure;
}

}  // namespace kolvex
