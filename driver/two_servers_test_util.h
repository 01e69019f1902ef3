// Two servers in one process, for tests of the roads between them: what a
// run does with a message, through the upload handlers or the encoder as
// the driver would call them.
#ifndef KOLVEX_DRIVER_TWO_SERVERS_TEST_UTIL_H_
#define KOLVEX_DRIVER_TWO_SERVERS_TEST_UTIL_H_

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "decoder/joiner.h"
#include "decoder/upload_store.h"
#include "encoder/part_encoder.h"
#include "platform/dos_path.h"
#include "server/run_context.h"
#include "testing/test_run.h"

namespace kolvex::testing {

// The messages of a spool file, each with its "/EX" line.
inline std::vector<std::string> splitMessages(const std::string& spool) {
  std::vector<std::string> messages;
  size_t start = 0;
  while (start < spool.size()) {
    size_t end = spool.find("\n/EX\n", start);
    end = end == std::string::npos ? spool.size() : end + 5;
    messages.push_back(spool.substr(start, end - start));
    start = end;
  }
  return messages;
}

// The title of a message: its second line, after "7+ File: " when it has
// that.
inline std::string titleOf(const std::string& message) {
  const size_t start = message.find('\n') + 1;
  std::string title = message.substr(start, message.find('\n', start) - start);
  if (title.ends_with('\r')) title.pop_back();
  if (title.starts_with("7+ File: ")) title = title.substr(9);
  return title;
}

// One server's world and what it does with a message addressed to it.
struct Server {
  Server() : run(world.makeRun()) { run->titleDir = "\\"; }

  // The driver's way with a message: the request path from its title, then
  // the upload handlers or the encoder.
  StatusCode receive(const std::string& message) {
    nextRun();
    world.setRequest(*run, message);
    std::string name = upperCase(titleOf(message));
    if (!name.starts_with("\\") && !name.starts_with("/")) name = "\\" + name;
    run->requestPath = upperCase(run->fileDirectory + name);
    const std::string extension = std::string(fromLastDot(run->requestPath));
    if (extension == ".ERR") return encodeFile(*run, run->requestPath);
    StatusCode status = storeUpload(*run, run->requestPath);
    if (status == 0) status = checkComplete(*run, run->requestPath);
    if (status == 0) status = joinUpload(*run, run->requestPath);
    return status;
  }
  void nextRun() {
    run.reset();
    std::remove(world.at("spool/MAIL.IMP").c_str());
    run = world.makeRun();
    run->titleDir = "\\";
    run->partSize = partSize;
  }
  std::string spool() { return world.spoolText(*run); }

  int32_t partSize = 9424;  // what the driver would compute
  TestWorld world;
  std::unique_ptr<RunContext> run;
};

}  // namespace kolvex::testing

#endif  // KOLVEX_DRIVER_TWO_SERVERS_TEST_UTIL_H_
