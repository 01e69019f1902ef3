#include "encoder/part_encoder.h"

#include "driver/run_context.h"

namespace kolvex {

// Placeholder until the encoder lands.
StatusCode encodeFile(RunContext& run, std::string_view) {
  run.errorText = "Encoder not built\n";
  return kInternalFailure;
}

}  // namespace kolvex
