// A fixture for decoder tests: a server world with a run in it, stored
// parts, and the texts to compare.
#ifndef KOLVEX_DECODER_DECODER_TEST_UTIL_H_
#define KOLVEX_DECODER_DECODER_TEST_UTIL_H_

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "platform/dos_time.h"
#include "platform/host.h"
#include "server/run_context.h"
#include "testing/part_builder.h"
#include "testing/test_run.h"
#include "testing/test_util.h"

namespace kolvex::testing {

// 1995-03-05 12:30:00, the time stamp that test parts carry.
inline FileTime partTime() { return packFileTime({1995, 3, 5, 12, 30, 0}); }

// The modification time of a host file as a fileTime; 0 when it has none.
inline FileTime fileTimeOf(const std::string& hostPath) {
  struct stat info {};
  if (::stat(hostPath.c_str(), &info) != 0) return 0;
  return fileTimeFromHostTime(info.st_mtime);
}

inline void setFileTimeOf(const std::string& hostPath, FileTime time) {
  struct utimbuf times {};
  times.actime = times.modtime = hostTimeFromFileTime(time);
  ASSERT_EQ(::utime(hostPath.c_str(), &times), 0) << hostPath;
}

// A world of its own with a run in it, for cases that each need a fresh
// one.
struct FreshWorld {
  FreshWorld() : run(world.makeRun()) { run->titleDir = "\\"; }

  void storeAll(const PartBuilder& parts) {
    for (int part = 1; part <= parts.partCount(); ++part) {
      writeFile(world.at("store/" + parts.partFileName(part)),
                parts.partText(part));
    }
  }
  std::string names(const char* directory) {
    return listNames(world.at(directory));
  }

  TestWorld world;
  std::unique_ptr<RunContext> run;
};

// Four parts of 100 lines in which line 0x4A of part 2 strayed into part
// 3, before part 3's line 0x3B; with `lostAfterIt`, part 3's own lines
// 0x3B to 0x49 were lost.
inline PartBuilder partsWithAStrayLine(bool lostAfterIt) {
  PartBuilder parts(randomBytes(3 * 100 * 62 + 40 * 62 - 9, 8), "TEST.ZIP",
                    100, partTime());
  if (lostAfterIt) {
    for (int line = 0x3B; line <= 0x49; ++line) parts.dropLine(3, line + 1);
  }
  parts.insertLine(3, 0x3B + 1, parts.lines(2)[0x4A + 1]);
  return parts;
}

class DecoderTest : public ::testing::Test {
 protected:
  DecoderTest() : run_(world_.makeRun()) { run_->titleDir = "\\"; }

  RunContext& run() { return *run_; }
  // A fresh run, as the next message brings, with an empty spool file.
  void nextRun() {
    run_.reset();
    std::remove(world_.at("spool/MAIL.IMP").c_str());
    run_ = world_.makeRun();
    run_->titleDir = "\\";
  }

  // A run with the same settings on another file system (such as a
  // FaultFileSystem over the world's).
  std::unique_ptr<RunContext> runOn(FileSystem& fileSystem) {
    auto other = TestWorld::makeRunOn(fileSystem, host_, console_);
    other->titleDir = run_->titleDir;
    return other;
  }

  std::string at(const std::string& relative) { return world_.at(relative); }
  void storeText(const std::string& name, const std::string& text) {
    writeFile(at("store/" + name), text);
  }
  void store(const PartBuilder& parts, int part) {
    storeText(parts.partFileName(part), parts.partText(part));
  }
  void storeAll(const PartBuilder& parts) {
    for (int part = 1; part <= parts.partCount(); ++part) store(parts, part);
  }
  std::string stored(const std::string& name) {
    return readFile(at("store/" + name));
  }
  std::string storeNames() { return listNames(at("store")); }
  std::string fileNames() { return listNames(at("files")); }
  std::string decoded(const std::string& name) {
    return readFile(at("files/" + name));
  }
  std::string spool() { return world_.spoolText(*run_); }

  TestWorld world_;
  FixedHost host_{1 << 20, CalendarDate{1995, 3, 5}};
  CapturingConsole console_;
  std::unique_ptr<RunContext> run_;
};

}  // namespace kolvex::testing

#endif  // KOLVEX_DECODER_DECODER_TEST_UTIL_H_
