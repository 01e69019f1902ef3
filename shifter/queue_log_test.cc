/*
 * Checks the exact text of the log lines, then writes through a SystemQueueLog with a string
 * stream as standard error and a file in a fresh directory. The writes go to the machine's syslog
 * as well, which is not checked.
 */
#include "shifter/queue_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace quendel {
namespace {

TEST(QueueLogLines, QuoteAndEscape) {
  EXPECT_EQ(movedLine("/in/MAIL.001", "/in/MAIL.IMP"),
            "done=moved from=\"/in/MAIL.001\" to=\"/in/MAIL.IMP\"");
  EXPECT_EQ(notMovedLine("/in/a", "/in/b", "/in/b: File exists"),
            "done=not-moved from=\"/in/a\" to=\"/in/b\" why=\"/in/b: File "
            "exists\"");
  // The inner quotes, the line feed and the byte 0xFF become \x22, \x0A and \xFF; the quotes
  // around the value stay plain.
  EXPECT_EQ(refusedLine("bad \"x\"\n\xff"),
            "done=refused exit=1 why=\"bad \\x22x\\x22\\x0A\\xFF\"");
}

// Refusals and failed moves go to standard error too; every line goes to
// the log file, after its time and the process id.
TEST(SystemQueueLog, RefusalsToStandardErrorEveryLineToTheFile) {
  char pattern[] = "/tmp/quendel-log-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::ostringstream errors;
  SystemQueueLog log(&errors, dir + "/kolvex.log");
  log.write(Priority::kInfo, "done=moved from=\"a\" to=\"b\"");
  log.write(Priority::kError, "done=refused exit=1 why=\"x\"");
  EXPECT_EQ(errors.str(), "quendel: done=refused exit=1 why=\"x\"\n");
  std::ifstream in(dir + "/kolvex.log");
  std::string first;
  std::string second;
  std::getline(in, first);
  std::getline(in, second);
  // The leading space directly follows the time stamp, whose 10 + 1 + 8 + 5 characters make 24 the
  // offset expected below.
  const std::string pid = " quendel[" + std::to_string(getpid()) + "]: ";
  EXPECT_NE(first.find(pid + "done=moved from=\"a\" to=\"b\""),
            std::string::npos)
      << first;
  EXPECT_NE(second.find(pid + "done=refused exit=1"), std::string::npos)
      << second;
  // "2026-12-20T12:34:56+0100" comes first.
  EXPECT_EQ(first.find(pid), 24u) << first;

  SystemQueueLog nowhere(&errors, dir + "/none/kolvex.log");
  errors.str("");
  // O_CREAT makes the file but not the directory "none", so the append fails. An info line is not
  // itself copied to `errors`, so only the failure shows there.
  nowhere.write(Priority::kInfo, "done=moved");
  EXPECT_EQ(errors.str(), "quendel: cannot append to the log file " + dir +
                              "/none/kolvex.log: No such file or directory\n");
  std::error_code error;
  std::filesystem::remove_all(dir, error);
}

}  // namespace
}  // namespace quendel
