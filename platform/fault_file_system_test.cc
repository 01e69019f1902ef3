/*
 * Checks, on real files in a temporary directory, that the fault layer fails the calls it was told
 * to fail and forwards the others. The fixture stacks the layer on a real file system; tests work
 * through the layer and compare status codes, file contents, counters or the log. Budget and log
 * live in the one layer object, so handles opened from it share them.
 */
#include "platform/fault_file_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/real_file_system.h"
#include "testing/test_util.h"

namespace kolvex {
namespace {

class FaultFileSystemTest : public ::testing::Test {
 protected:
  std::unique_ptr<FileHandle> open(std::string_view path) {
    std::unique_ptr<FileHandle> file;
    EXPECT_TRUE(faults_.open(path, OpenMode::kWrite, &file).ok()) << path;
    return file;
  }
  IoCode write(FileHandle& file, std::string_view text) {
    return file.write(text.data(), text.size()).code;
  }

  // The order matters: disk_ takes its paths from dir_ and faults_ refers to disk_, so each must
  // be built after the one it uses and destroyed before it.
  testing::TempDir dir_;
  RealFileSystem disk_{dir_.path(), dir_.path()};
  FaultFileSystem faults_{disk_};
};

TEST_F(FaultFileSystemTest, WritesShareOneBudget) {
  faults_.failWritesAfter(10);
  auto a = open("A");
  auto b = open("B");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(write(*a, "aaaa"), IoCode::kOk);
  EXPECT_EQ(write(*b, "bbbb"), IoCode::kOk);
  // 10 - 4 - 4 leaves 2, so three bytes are refused; the single byte after them would have fit,
  // but the first refusal has marked the disk full for both handles.
  EXPECT_EQ(write(*a, "ccc"), IoCode::kNoSpace);  // would cross: nothing of it
  EXPECT_EQ(write(*b, "d"), IoCode::kNoSpace);    // full stays full
  EXPECT_EQ(testing::readFile(dir_.at("A")), "aaaa");
  EXPECT_EQ(testing::readFile(dir_.at("B")), "bbbb");
}

TEST_F(FaultFileSystemTest, WritesUpToTheBudgetExactly) {
  faults_.failWritesAfter(4);
  auto a = open("A");
  ASSERT_TRUE(a);
  EXPECT_EQ(write(*a, "aaaa"), IoCode::kOk);
  EXPECT_EQ(write(*a, "a"), IoCode::kNoSpace);
  // Lifting the limit also takes effect on a handle that is already open.
  faults_.failWritesAfter(-1);
  EXPECT_EQ(write(*a, "bb"), IoCode::kOk);
  EXPECT_EQ(testing::readFile(dir_.at("A")), "aaaabb");
}

TEST_F(FaultFileSystemTest, OnlyFilesOnTheDiskDrawOnTheBudget) {
  // The directory must exist first, so that FULL resolves to its lower-case spelling, which the
  // case-sensitive prefix test below expects.
  testing::writeFile(dir_.at("full/.keep"), "");
  faults_.limitWritesToDisk([&](const std::string& host) {
    return host.starts_with(dir_.at("full/"));
  });
  faults_.failWritesAfter(3);
  auto onDisk = open("FULL\\A");
  auto elsewhere = open("B");
  ASSERT_TRUE(onDisk && elsewhere);
  EXPECT_EQ(write(*elsewhere, "bbbbbb"), IoCode::kOk);
  EXPECT_EQ(write(*onDisk, "aa"), IoCode::kOk);
  EXPECT_EQ(write(*onDisk, "aa"), IoCode::kNoSpace);
  EXPECT_EQ(write(*elsewhere, "b"), IoCode::kOk);
  EXPECT_EQ(faults_.bytesWritten(), 2);
}

TEST_F(FaultFileSystemTest, FailsOpensAndMovesByHostPathSuffix) {
  testing::writeFile(dir_.at("sub/name.p01"), "part");
  testing::writeFile(dir_.at("other"), "other");
  faults_.failOpen("SUB\\NAME.P01");
  faults_.failMoveTo(".SRV");
  faults_.failSyncDirectory("SUB\\X");
  std::unique_ptr<FileHandle> file;
  EXPECT_EQ(faults_.open("sub/NAME.P01", OpenMode::kRead, &file).code,
            IoCode::kError);
  EXPECT_FALSE(file);
  EXPECT_TRUE(faults_.open("other", OpenMode::kRead, &file).ok());
  EXPECT_EQ(faults_.rename("other", "x.srv").code, IoCode::kError);
  EXPECT_EQ(faults_.replace("other", "SUB\\X.SRV").code, IoCode::kError);
  EXPECT_EQ(faults_.syncDirectory("sub\\x").code, IoCode::kError);
  // This succeeds in the same directory as the failure above: the suffix is compared with the path
  // itself, not with its directory.
  EXPECT_TRUE(faults_.syncDirectory("sub\\name.p01").ok());
  EXPECT_EQ(testing::listNames(dir_.path()), "other sub");
  EXPECT_EQ(faults_.hostPath("SUB\\NAME.P01"), dir_.at("sub/name.p01"));
  EXPECT_TRUE(faults_.exists("Other"));
}

TEST_F(FaultFileSystemTest, LogsWhatChanged) {
  testing::writeFile(dir_.at("a"), "a");
  testing::writeFile(dir_.at("b"), "b");
  EXPECT_TRUE(faults_.rename("A", "C").ok());
  // b exists, so the rename is refused and must leave no entry in the log.
  EXPECT_FALSE(faults_.rename("C", "B").ok());
  EXPECT_TRUE(faults_.replace("C", "B").ok());
  EXPECT_TRUE(faults_.syncDirectory("B").ok());
  EXPECT_TRUE(faults_.remove("b").ok());
  EXPECT_FALSE(faults_.remove("b").ok());
  const std::vector<std::string> expected = {"rename A C", "replace C B",
                                             "syncdir B", "remove b"};
  EXPECT_EQ(faults_.log(), expected);
}

}  // namespace
}  // namespace kolvex
