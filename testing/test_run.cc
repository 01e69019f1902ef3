/*
 * Prepares a RunContext by hand so handlers can be tested without running the server. makeRunOn
 * fills in the settings and opens the spool, setRequest adds an input, and spoolText closes the
 * spool and reads back what was written.
 */
#include "testing/test_run.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/host_directory.h"
#include "server/spool.h"

namespace kolvex::testing {

TestWorld::TestWorld()
    : fileSystem_(dir_.path(), dir_.path()),
      host_(1 << 20, CalendarDate{1995, 3, 5}) {
  for (const char* sub : {"files", "store", "spool", "msg"}) {
    makeDirectory(dir_.at(sub));
  }
}

std::unique_ptr<RunContext> TestWorld::makeRunOn(FileSystem& fileSystem,
                                                 Host& host, Console& console) {
  auto run = std::make_unique<RunContext>(fileSystem, host, console);
  run->spoolPath = "\\spool\\MAIL.IMP";
  run->fileDirectory = "\\files";
  run->storageDirectory = "\\store\\";
  run->ownBbs = "HOMEBBS";
  run->sysopCall = "SYSOP";
  run->serverName = "KOLVEX";
  run->senderCall = "USER1";
  run->replyTo = "USER1";
  run->replyAt = "HOMEBBS";
  run->ioBufferSize = 8192;
  // The spool is opened after the settings are in place. A failed open is a non-fatal test
  // failure, so the run is still returned.
  IoStatus status = openSpool(*run);
  EXPECT_TRUE(status.ok()) << status.detail;
  return run;
}

// The file is written by host path and opened by DOS path; both lead to the same file because the
// temporary directory is the root. The world's own file system is used, even for a run made on
// another.
void TestWorld::setRequest(RunContext& run, std::string_view message) {
  writeFile(dir_.at("msg/REQUEST.MSG"), message);
  run.inputPath = "\\msg\\REQUEST.MSG";
  IoStatus status = openFile(fileSystem_, run.inputPath, OpenMode::kRead,
                             Translation::kText, kDefaultBufferSize,
                             &run.input);
  EXPECT_TRUE(status.ok()) << status.detail;
}

std::string TestWorld::spoolText(RunContext& run) {
  // Closing first gets buffered output into the file before it is read.
  if (run.spool) {
    IoStatus status = closeSpool(run);
    EXPECT_TRUE(status.ok()) << status.detail;
  }
  return readFile(fileSystem_.hostPath(run.spoolPath));
}

std::string workFilesIn(const std::string& hostDirectory) {
  std::vector<std::string> names;
  std::string found;
  // A directory that cannot be listed gives the same empty result as one without work files.
  if (!listHostDirectory(hostDirectory, &names).ok()) return found;
  for (const std::string& name : names) {
    if (!isWorkFileName(name)) continue;
    if (!found.empty()) found += ' ';
    found += name;
  }
  return found;
}

std::string testWorkFile(WorkFile kind) {
  return workFileName(kind, FixedHost::kFixedProcessId);
}

}  // namespace kolvex::testing
