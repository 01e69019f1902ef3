#include "tools/kolvex7p/tool_test_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "tools/kolvex7p/command_line.h"
#include "tools/kolvex7p/tool.h"

namespace kolvex::tool {

int ToolWorld::run(const std::vector<std::string>& arguments, bool terminal) {
  CapturingConsole out;
  CapturingConsole err;
  ToolIo io{host_, out, err, terminal, directory_.path()};
  const int code = runTool(arguments, io);
  out_ = out.text();
  err_ = err.text();
  return code;
}

int ToolWorld::runWithFaults(
    const std::vector<std::string>& arguments,
    const std::function<void(FaultFileSystem&)>& setUp) {
  CommandLine line;
  std::string error;
  if (!parseCommandLine(arguments, &line, &error)) {
    ADD_FAILURE() << error;
    return -1;
  }
  CapturingConsole out;
  CapturingConsole err;
  ToolIo io{host_, out, err, false, directory_.path()};
  const std::unique_ptr<FileSystem> real =
      host_.openDirectory(directory_.path());
  FaultFileSystem faults(*real);
  setUp(faults);
  const int code = runVerb(line, faults, "", io);
  out_ = out.text();
  err_ = err.text();
  return code;
}

void ToolWorld::write(std::string_view relative, std::string_view content,
                      FileTime time) const {
  const std::string host = path(relative);
  testing::writeFile(host, content);
  if (time == 0) return;
  struct utimbuf times;
  times.actime = times.modtime = hostTimeFromFileTime(time);
  ASSERT_EQ(::utime(host.c_str(), &times), 0) << host;
}

std::string ToolWorld::read(std::string_view relative) const {
  return testing::readFile(path(relative));
}

bool ToolWorld::exists(std::string_view relative) const {
  return testing::fileExists(path(relative));
}

FileTime ToolWorld::timeOf(std::string_view relative) const {
  struct stat info;
  if (::stat(path(relative).c_str(), &info) != 0) return 0;
  return fileTimeFromHostTime(info.st_mtime);
}

std::string ToolWorld::names(std::string_view relative) const {
  return testing::listNames(relative.empty() ? directory_.path()
                                             : path(relative));
}

}  // namespace kolvex::tool
