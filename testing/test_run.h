// A server's world in a temporary directory, and runs set up in it, for
// handler tests without a process.
#ifndef KOLVEX_TESTING_TEST_RUN_H_
#define KOLVEX_TESTING_TEST_RUN_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/host.h"
#include "platform/real_file_system.h"
#include "server/run_context.h"
#include "server/work_files.h"
#include "testing/test_util.h"

namespace kolvex::testing {

// A temporary directory that is both the root and the current directory of
// its file system, with the directories "files", "store" and "spool".
// The runs it makes are configured for them:
//   spoolPath "\spool\MAIL.IMP", fileDirectory "\files",
//   storageDirectory "\store\", ownBbs "HOMEBBS", sysopCall "SYSOP",
//   serverName "KOLVEX", senderCall and replyTo "USER1", replyAt "HOMEBBS",
//   ioBufferSize 8192, and today 1995-03-05.
class TestWorld {
 public:
  TestWorld();

  // Host path of a DOS-style path below the world's root ("files/X.ZIP").
  std::string at(std::string_view relative) const { return dir_.at(relative); }
  const std::string& root() const { return dir_.path(); }

  // A run with the settings above and the spool stream open; no input.
  std::unique_ptr<RunContext> makeRun() {
    return makeRunOn(fileSystem_, host_, console_);
  }
  // The same run on another file system (one that fails on request).
  static std::unique_ptr<RunContext> makeRunOn(FileSystem& fileSystem,
                                               Host& host, Console& console);
  // Writes `message` to "msg/REQUEST.MSG" and opens it as the run's input.
  void setRequest(RunContext& run, std::string_view message);

  // The bytes of the spool file (run.spool is closed first when open).
  std::string spoolText(RunContext& run);

  RealFileSystem& fileSystem() { return fileSystem_; }
  CapturingConsole& console() { return console_; }
  FixedHost& host() { return host_; }

 private:
  TempDir dir_;
  RealFileSystem fileSystem_;
  FixedHost host_;
  CapturingConsole console_;
};

// The names in a host directory that are work-file names (of any process),
// sorted and joined by one blank; empty when there is none.
std::string workFilesIn(const std::string& hostDirectory);
// The name of a work file of the test runs' process (FixedHost's).
std::string testWorkFile(WorkFile kind);

}  // namespace kolvex::testing

#endif  // KOLVEX_TESTING_TEST_RUN_H_
