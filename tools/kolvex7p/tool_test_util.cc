/*
 * Runs the tool in a temporary directory and keeps what it printed for the test to inspect.
 * Arguments go either through runTool on the real disk or, parsed here, to runVerb with a
 * fault-injecting file system for the outputs. Each run replaces the captured texts, so they must
 * be checked before the next one.
 */
#include "tools/kolvex7p/tool_test_util.h"

#include <gtest/gtest.h>

#include "tools/kolvex7p/command_line.h"
#include "tools/kolvex7p/tool.h"

namespace kolvex::tool {

int ToolWorld::run(const std::vector<std::string>& arguments, bool terminal) {
  CapturingConsole out;
  CapturingConsole err;
  ToolIo io{host_, out, err, terminal, directory_.path()};
  io.interruption = interruption;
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
    // No exit code of the tool: the test has failed already, and the texts of the run before stay
    // in place.
    return -1;
  }
  CapturingConsole out;
  CapturingConsole err;
  ToolIo io{host_, out, err, false, directory_.path()};
  const std::string output = line.outputDirectory
                                 ? directory_.at(*line.outputDirectory)
                                 : directory_.path();
  // The faults only wrap this file system, so it must outlive the runVerb call below.
  const std::unique_ptr<FileSystem> real = host_.openDirectory(output);
  FaultFileSystem faults(*real);
  setUp(faults);
  const int code = runVerb(line, faults, line.outputDirectory.value_or(""), io);
  faultLog_ = faults.log();
  out_ = out.text();
  err_ = err.text();
  return code;
}

void ToolWorld::write(std::string_view relative, std::string_view content,
                      FileTime time) const {
  const std::string host = path(relative);
  testing::writeFile(host, content);
  if (time == 0) return;
  // Through the host's own file handle, as the tool sets a time stamp.
  std::unique_ptr<FileHandle> file;
  // Opened to append, because kWrite on Windows creates the file anew and would empty what was
  // just written.
  ASSERT_TRUE(host_.openDirectory(directory_.path())
                  ->open(relative, OpenMode::kAppend, &file)
                  .ok())
      << host;
  ASSERT_TRUE(file->setModificationTime(hostTimeFromFileTime(time)).ok())
      << host;
}

std::string ToolWorld::read(std::string_view relative) const {
  return testing::readFile(path(relative));
}

std::string ToolWorld::readMail(std::string_view relative) const {
  const std::string text = read(relative);
  if (host_.pathStyle() != PathStyle::kWindows) return text;
  std::string lf;
  for (size_t i = 0; i < text.size(); ++i) {
    // The CR of a CR LF pair is dropped and a lone CR kept. "a\r\nb\n" comes back as "a\nb\n",
    // with a failure reported at offset 4, where the LF has no CR before it.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
      ADD_FAILURE() << relative << ": a line ends without CR at " << i;
    }
    lf.push_back(text[i]);
  }
  return lf;
}

bool ToolWorld::exists(std::string_view relative) const {
  return testing::fileExists(path(relative));
}

FileTime ToolWorld::timeOf(std::string_view relative) const {
  std::unique_ptr<FileHandle> file;
  std::time_t time = 0;
  if (!host_.openDirectory(directory_.path())
           ->open(relative, OpenMode::kRead, &file)
           .ok() ||
      !file->modificationTime(&time).ok()) {
    // A file that cannot be opened gives 0, the value write() takes as "no time stamp".
    return 0;
  }
  return fileTimeFromHostTime(time);
}

std::string ToolWorld::names(std::string_view relative) const {
  return testing::listNames(relative.empty() ? directory_.path()
                                             : path(relative));
}

}  // namespace kolvex::tool
