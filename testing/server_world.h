// Whole server runs in a temporary directory: kolvex.cfg, a request message
// and handlers that tests supply.
#ifndef KOLVEX_TESTING_SERVER_WORLD_H_
#define KOLVEX_TESTING_SERVER_WORLD_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/real_file_system.h"
#include "server/run_context.h"
#include "server/status_codes.h"
#include "testing/test_util.h"

namespace kolvex::testing {

// What a handler saw of the run when it was called.
struct HandlerCall {
  std::string
      name;  // "storeUpload", "checkComplete", "joinUpload", "encodeFile"
  std::string path;
  int64_t inputPosition = -1;
  bool spoolOpen = false;
  std::string errorText;
};

// Handlers that log their calls and answer with the statuses set here.
class FakeHandlers {
 public:
  StatusCode storeStatus = kSuccess;
  StatusCode completeStatus = kSuccess;
  StatusCode joinStatus = kSuccess;
  StatusCode encodeStatus = kSuccess;
  std::string errorText;  // left in run.errorText by a failing handler
  std::string spoolText;  // appended to the spool stream by encodeFile

  Handlers handlers();
  const std::vector<HandlerCall>& calls() const { return calls_; }
  // The handler names in call order, joined by one blank.
  std::string callNames() const;

 private:
  StatusCode record(const char* name, RunContext& run, std::string_view path,
                    StatusCode status);

  std::vector<HandlerCall> calls_;
};

// The settings of ServerWorld's kolvex.cfg, one per line.
inline constexpr char kStandardSettings[] =
    "0\n"
    "9424\n"
    "4092\n"
    "\\spool\\MAIL.IMP\n"
    "\\files\\\n"
    "HOMEBBS\n"
    "\\store\\\n"
    "255\n"
    "SYSOP\n";

// A request message from USER1 at HOMEBBS with this title and body.
std::string requestMessage(std::string_view title, std::string_view body = "");

// A temporary directory that is root and current directory, with "files",
// "store", "spool" and "msg", a kolvex.cfg of kStandardSettings, and a host
// with 1 MiB free.
class ServerWorld {
 public:
  ServerWorld();

  std::string at(std::string_view relative) const { return dir_.at(relative); }
  void writeConfiguration(std::string_view text);
  // Writes the request message to msg/REQUEST.MSG.
  void writeRequest(std::string_view message);

  // Runs the server on msg/REQUEST.MSG (or the arguments given) and keeps
  // the run for inspection.
  int run(const Handlers& handlers);
  int runWith(const std::vector<std::string>& arguments,
              const Handlers& handlers);

  const RunContext& lastRun() const { return *run_; }
  // The bytes of spool/MAIL.IMP; empty when it is missing.
  std::string spoolText() const { return readFile(at("spool/MAIL.IMP")); }
  bool spoolExists() const { return fileExists(at("spool/MAIL.IMP")); }
  // Every entry below the root, as "dir/name" paths, sorted.
  std::string tree() const;

  RealFileSystem& fileSystem() { return fileSystem_; }
  FixedHost& host() { return host_; }
  CapturingConsole& console() { return console_; }
  void setFreeMemory(int64_t bytes) { host_ = FixedHost(bytes, {1995, 3, 5}); }

 private:
  TempDir dir_;
  RealFileSystem fileSystem_;
  FixedHost host_;
  CapturingConsole console_;
  std::unique_ptr<RunContext> run_;
};

}  // namespace kolvex::testing

#endif  // KOLVEX_TESTING_SERVER_WORLD_H_
