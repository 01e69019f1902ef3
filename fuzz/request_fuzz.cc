// A whole server run on any request message: first line, title, keyword and
// R: lines, password line and 7PLUS body, in a world that holds two files to
// ask for and a listed user. An upload that is kept is kept exactly as the
// message brought it.
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "fuzz/fuzz_world.h"
#include "fuzz/run_checks.h"
#include "server/upload_record.h"

namespace {

// What the store keeps of a message: its text (a CR before an LF read as
// that LF) up to the first line, in pieces of at most 79 characters, that
// begins with "/EX".
std::string storedForm(std::string_view message) {
  std::string text;
  for (size_t i = 0; i < message.size(); ++i) {
    if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n')
      continue;
    text += message[i];
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && end - start < 79 && text[end] != '\n') ++end;
    if (end < text.size() && text[end] == '\n' && end - start < 79) ++end;
    if (text.compare(start, 3, "/EX") == 0) return text.substr(0, start);
    start = end;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kolvex::fuzz;
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  ScratchWorld world;
  world.copyFixture("TEST.ZIP", "files/TEST.ZIP");
  world.copyFixture("TEST.ZIP", "files/user7/TEST.ZIP");
  writeHostFile(world.at("files/SMALL.TXT"), "a small file\n");
  const int exitCode = world.runOn(message);
  checkRun(world, exitCode, message);
  for (const auto& [path, content] : world.worldSnapshot()) {
    if (path.starts_with("store/") && !path.ends_with(".SRV") &&
        !kolvex::isUploadRecordName(path)) {
      FUZZ_CHECK(content == storedForm(message),
                 "a stored upload is the message up to its /EX line");
    }
  }
  return 0;
}
