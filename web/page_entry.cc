// The page's door into kolvex-7p: C functions for the page's script
// (web/page.js). The script copies each input into the module's memory,
// runs one command, and reads the result and each file back through one
// buffer, which holds the last thing asked for until the next call.
#include <emscripten/emscripten.h>

#include <string>
#include <vector>

#include "platform/dos_time.h"
#include "web/page_core.h"

namespace {

// The page's one run state: its inputs, the last result, the buffer.
struct PageState {
  kolvex::page::PageCore core;
  std::string buffer;
};

PageState& state() {
  static PageState page;
  return page;
}

}  // namespace

extern "C" {

// Forgets the inputs and the last result.
EMSCRIPTEN_KEEPALIVE void pageReset() { state().core.clear(); }

// An input file: its name (UTF-8), its bytes, its modification time in
// seconds since 1970, and its size as the browser knows it (which may be
// more than was handed over when the file is larger than the tool reads).
EMSCRIPTEN_KEEPALIVE void pageAddInput(const char* name, int nameLength,
                                       const char* bytes, int byteCount,
                                       double modifiedSeconds,
                                       double declaredSize) {
  const std::time_t time = static_cast<std::time_t>(modifiedSeconds);
  state().core.addInput(std::string(name, static_cast<size_t>(nameLength)),
                        std::string(bytes, static_cast<size_t>(byteCount)),
                        kolvex::fileTimeFromHostTime(time),
                        static_cast<int64_t>(declaredSize));
}

// Runs kolvex-7p with the arguments, NUL-separated; the buffer then holds
// the result as JSON. Returns the tool's exit code.
EMSCRIPTEN_KEEPALIVE int pageRun(const char* arguments, int length) {
  std::vector<std::string> words;
  const std::string joined(arguments, static_cast<size_t>(length));
  size_t start = 0;
  while (start <= joined.size()) {
    const size_t end = std::min(joined.find('\0', start), joined.size());
    words.push_back(joined.substr(start, end - start));
    start = end + 1;
  }
  PageState& page = state();
  const int exitCode = page.core.run(words).exitCode;
  page.buffer = page.core.resultJson();
  return exitCode;
}

// The buffer holds the bytes of the last result's file `index`.
EMSCRIPTEN_KEEPALIVE void pageFile(int index) {
  PageState& page = state();
  const auto& files = page.core.result().files;
  const size_t at = static_cast<size_t>(index);
  page.buffer = at < files.size() ? files[at].bytes : std::string();
}

// The buffer holds a .zip of the last result's file `index`.
EMSCRIPTEN_KEEPALIVE void pageFileZip(int index) {
  state().buffer = state().core.fileZip(static_cast<size_t>(index));
}

// The buffer holds a .zip of every part of the last result.
EMSCRIPTEN_KEEPALIVE void pagePartsZip() {
  state().buffer = state().core.partsZip();
}

// The buffer holds every part of the last result in one text.
EMSCRIPTEN_KEEPALIVE void pagePartsText() {
  state().buffer = state().core.partsText();
}

EMSCRIPTEN_KEEPALIVE const char* pageBufferData() {
  return state().buffer.data();
}
EMSCRIPTEN_KEEPALIVE int pageBufferSize() {
  return static_cast<int>(state().buffer.size());
}

}  // extern "C"
