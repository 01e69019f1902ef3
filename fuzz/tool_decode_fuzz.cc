// The users' tool decoding any inputs: the input packs them ("@@NAME"
// lines), or is one input whole when it has no such line. Whatever they
// hold, the decode writes only into its output directory, leaves no work
// file there, keeps the file that was there before, exits 0 or 2, and
// every error report it writes passes its own check.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "fuzz/fuzz_world.h"
#include "platform/console.h"
#include "platform/real_file_system.h"
#include "sevenplus/report_reader.h"
#include "tools/kolvex7p/decode_command.h"
#include "tools/kolvex7p/host_files.h"
#include "tools/kolvex7p/output_directory.h"
#include "tools/kolvex7p/posix_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kolvex;
  using namespace kolvex::fuzz;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<NamedFile> inputs = splitNamedFiles(bytes);
  if (inputs.empty()) inputs.push_back({"input", std::string(bytes)});
  if (inputs.size() > 8) return 0;

  ScratchDir scratch;
  const std::string out = scratch.at("out");
  writeHostFile(scratch.at("out/test.zip"), "there before");
  writeHostFile(scratch.at("beside/test.zip"), "beside");
  const Snapshot before = snapshot(scratch.path());

  RealFileSystem real(out, out);
  JailFileSystem jail(real, out, true);
  CapturingConsole console;
  tool::PosixHost host;
  tool::ToolIo io{host, console, console, false, out};
  tool::OutputDirectory directory(host, jail, "", false);
  tool::DecodeSession session(io);
  for (NamedFile& input : inputs) {
    tool::normaliseLineEnds(&input.content);
    session.addInput(input.name, std::move(input.content));
  }
  const int exitCode = session.finish(directory);
  directory.syncPlaced();

  FUZZ_CHECK(exitCode == tool::kExitDone || exitCode == tool::kExitNotDone,
             "exit code 0 or 2");
  const Snapshot after = snapshot(scratch.path());
  for (const auto& [path, content] : before) {
    FUZZ_CHECK(after.count(path) == 1 && after.at(path) == content,
               "a file that was there stays as it was");
  }
  for (const auto& [path, content] : after) {
    if (before.count(path) == 1) continue;
    FUZZ_CHECK(path.starts_with("out/"), "nothing is written outside");
    FUZZ_CHECK(!path.starts_with("out/kolvex-7p-"), "no work file is left");
    if (!path.ends_with(".err")) continue;
    std::string error;
    FUZZ_CHECK(verifyReportCrc(real, path.substr(4), 0, &error) == 0,
               "an error report passes its own check");
  }
  return 0;
}
