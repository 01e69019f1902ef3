/*
 * Works on MemoryFileSystem mostly through raw handles, whose writes show in fileText at once,
 * without a close. The tests take in turn the open modes, positions within a text, names that move
 * or vanish under an open handle, and reading through the buffered File. Later steps in a test
 * build on the text left by earlier ones.
 */
#include "platform/memory_file_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kolvex {
namespace {

// Writes `text` through a handle opened with `mode`.
void writeText(MemoryFileSystem& fs, std::string_view path, OpenMode mode,
               const std::string& text) {
  std::unique_ptr<FileHandle> handle;
  ASSERT_TRUE(fs.open(path, mode, &handle).ok());
  ASSERT_TRUE(handle->write(text.data(), text.size()).ok());
}

TEST(MemoryFileSystem, WritesAppendsAndEmptiesAsTheModesSay) {
  MemoryFileSystem fs;
  writeText(fs, "a", OpenMode::kWrite, "hello");
  writeText(fs, "a", OpenMode::kAppend, " world");
  EXPECT_EQ(fs.fileText("a"), "hello world");
  writeText(fs, "a", OpenMode::kWrite, "new");
  EXPECT_EQ(fs.fileText("a"), "new");
  // Appending to a name that does not exist creates it.
  writeText(fs, "b", OpenMode::kAppend, "made");
  EXPECT_EQ(fs.fileText("b"), "made");

  std::unique_ptr<FileHandle> handle;
  EXPECT_EQ(fs.open("missing", OpenMode::kRead, &handle).code,
            IoCode::kNotFound);
  EXPECT_FALSE(fs.exists("missing"));
  EXPECT_EQ(fs.fileText("missing"), "");
  EXPECT_FALSE(fs.exists("A"));  // no case folding
}

TEST(MemoryFileSystem, HandlesSeekOverwriteAndCut) {
  MemoryFileSystem fs;
  fs.setFile("a", "abcdef");
  std::unique_ptr<FileHandle> handle;
  ASSERT_TRUE(fs.open("a", OpenMode::kAppend, &handle).ok());
  ASSERT_TRUE(handle->seek(0).ok());
  ASSERT_TRUE(handle->write("X", 1).ok());  // appending ignores the seek
  EXPECT_EQ(fs.fileText("a"), "abcdefX");

  // kRead neither empties the text nor moves writes to its end, so the seek below decides where
  // they land; the handle itself does not check the mode.
  ASSERT_TRUE(fs.open("a", OpenMode::kRead, &handle).ok());
  ASSERT_TRUE(handle->seek(2).ok());
  ASSERT_TRUE(handle->write("CDEFGHI", 7).ok());  // over and past the end
  // Seven bytes from position 2 end at 9, so the 7-byte text grows by two.
  EXPECT_EQ(fs.fileText("a"), "abCDEFGHI");
  ASSERT_TRUE(handle->truncate(3).ok());
  int64_t size = 0;
  ASSERT_TRUE(handle->size(&size).ok());
  EXPECT_EQ(size, 3);
  EXPECT_FALSE(handle->seek(-1).ok());

  char data[8];
  // Starts at 1 so that the 0 below must come from read.
  size_t count = 1;
  ASSERT_TRUE(handle->seek(10).ok());
  ASSERT_TRUE(handle->read(data, sizeof data, &count).ok());
  EXPECT_EQ(count, 0u);  // past the end reads nothing
  ASSERT_TRUE(handle->seek(1).ok());
  ASSERT_TRUE(handle->read(data, sizeof data, &count).ok());
  EXPECT_EQ(std::string(data, count), "bC");

  std::time_t time = 1;
  EXPECT_FALSE(handle->modificationTime(&time).ok());
  EXPECT_EQ(time, 0);
}

TEST(MemoryFileSystem, RenamesNeverReplaceAndAnOpenTextOutlivesItsName) {
  MemoryFileSystem fs;
  fs.setFile("a", "one");
  fs.setFile("b", "two");
  EXPECT_EQ(fs.rename("a", "b").code, IoCode::kExists);
  EXPECT_EQ(fs.fileText("a"), "one");
  // The name c is free, so the rename gets as far as looking for its source.
  EXPECT_EQ(fs.rename("missing", "c").code, IoCode::kNotFound);

  std::unique_ptr<FileHandle> handle;
  ASSERT_TRUE(fs.open("a", OpenMode::kRead, &handle).ok());
  ASSERT_TRUE(fs.replace("a", "b").ok());
  EXPECT_FALSE(fs.exists("a"));
  EXPECT_EQ(fs.fileText("b"), "one");
  // The string is now held by the handle alone, and must still read from the start.
  ASSERT_TRUE(fs.remove("b").ok());
  EXPECT_EQ(fs.remove("b").code, IoCode::kNotFound);
  char data[8];
  size_t count = 0;
  ASSERT_TRUE(handle->read(data, sizeof data, &count).ok());
  EXPECT_EQ(std::string(data, count), "one");

  fs.setFile("c", "three");
  fs.clear();
  EXPECT_FALSE(fs.exists("c"));
}

TEST(OpenMemoryFile, GivesABufferedFileOrNull) {
  MemoryFileSystem fs;
  // Opening for reading does not create the file, so null comes back.
  EXPECT_EQ(openMemoryFile(fs, "a", OpenMode::kRead, Translation::kText),
            nullptr);
  fs.setFile("a", "line\r\n");
  auto file = openMemoryFile(fs, "a", OpenMode::kRead, Translation::kText);
  ASSERT_NE(file, nullptr);
  char data[8];
  // Six bytes are stored but five characters come out, as CR LF becomes LF.
  const size_t count = file->read(data, sizeof data);
  EXPECT_EQ(std::string(data, count), "line\n");
}

}  // namespace
}  // namespace kolvex
