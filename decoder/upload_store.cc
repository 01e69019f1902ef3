#include "decoder/upload_store.h"

#include "driver/run_context.h"

namespace kolvex {

// Placeholders until the decoder lands.
StatusCode storeUpload(RunContext& run, std::string_view) {
  run.errorText = "Decoder not built\n";
  return kInternalFailure;
}

int existsInStorage(RunContext&, std::string_view) { return 0; }

StatusCode checkComplete(RunContext&, std::string_view) {
  return kPartsMissing;
}

}  // namespace kolvex
