/*
 * Drives readPlainLine and the File beneath it over text held in memory, often with buffers of a
 * few bytes so that refills and flushes fall in the middle of lines. Reading comes first, with
 * line splitting and file positions, then buffered writing. Written text is examined after close,
 * when the buffer has reached the sink.
 */
#include "platform/line_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/string_file.h"

namespace kolvex {
namespace {

// Reads until readPlainLine returns false, so an empty result means the text gave no characters.
std::vector<std::string> plainLines(std::string_view text, size_t buffer) {
  auto file = testing::fileReading(text, Translation::kText, buffer);
  std::vector<std::string> lines;
  std::string line;
  while (readPlainLine(*file, &line)) lines.push_back(line);
  return lines;
}

// The limit counts characters after CR LF has become LF, and the LF needs room too: 78 letters and
// LF make 79 and fit, while 79 letters fill the line and leave the LF as a line of its own.
TEST(ReadPlainLine, LineEndsAndLengths) {
  const std::string s78(78, 'a'), s79(79, 'b'), s80(80, 'c');
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"lf", "ab\ncd\n", {"ab\n", "cd\n"}},
      {"crlf", "ab\r\ncd\r\n", {"ab\n", "cd\n"}},
      {"lone cr stays", "ab\rcd\n", {"ab\rcd\n"}},
      {"lf cr", "ab\n\rcd\n", {"ab\n", "\rcd\n"}},
      {"empty line kept", "\n\nx\n", {"\n", "\n", "x\n"}},
      {"no final line end", "ab\ncd", {"ab\n", "cd"}},
      {"78 characters", s78 + "\n", {s78 + "\n"}},
      {"79 characters", s79 + "\n", {s79, "\n"}},
      {"80 characters", s80 + "\n", {s80.substr(0, 79), "c\n"}},
      {"79 characters crlf", s79 + "\r\n", {s79, "\n"}},
      {"empty input", "", {}},
  };
  for (const Case& c : cases) {
    // A 3-byte buffer can split "ab\r\n" between CR and LF, and the pair must still come out as
    // one LF.
    for (size_t buffer : {2u, 3u, 7u, 4096u}) {
      EXPECT_EQ(plainLines(c.text, buffer), c.lines)
          << c.name << " buffer " << buffer;
    }
  }
}

TEST(File, TellCountsBytesOfTheFile) {
  auto file = testing::fileReading("a\r\nb\r\n", Translation::kText, 2);
  std::string line;
  ASSERT_TRUE(readPlainLine(*file, &line));
  EXPECT_EQ(line, "a\n");
  // The line has two characters but took three bytes: a, CR and LF.
  EXPECT_EQ(file->tell(), 3);
  ASSERT_TRUE(readPlainLine(*file, &line));
  EXPECT_EQ(file->tell(), 6);
  EXPECT_FALSE(readPlainLine(*file, &line));
  EXPECT_TRUE(file->atEnd());
  // Seeking must also clear the end state left by the failed read.
  ASSERT_TRUE(file->seek(3));
  EXPECT_FALSE(file->atEnd());
  ASSERT_TRUE(readPlainLine(*file, &line));
  EXPECT_EQ(line, "b\n");
}

TEST(File, BinaryKeepsCrLf) {
  auto file = testing::fileReading("a\r\nb", Translation::kBinary, 2);
  char data[8] = {};
  EXPECT_EQ(file->read(data, sizeof data), 4u);
  EXPECT_EQ(std::string(data, 4), "a\r\nb");
  EXPECT_TRUE(file->atEnd());
}

TEST(File, WritesThroughTheBuffer) {
  auto sink = std::make_shared<std::string>();
  auto file = testing::fileWriting(sink, Translation::kText, 4);
  file->write("hello ");
  file->print("%03X|%s\n", 0xFFF, "x");
  file->putChar('!');
  // 6 for the first write, 6 for "FFF|x" with its LF, and 1 for the last character; LF is written
  // as one byte.
  EXPECT_EQ(file->tell(), 13);
  EXPECT_TRUE(file->close().ok());
  EXPECT_EQ(*sink, "hello FFF|x\n!");
}

// Writes larger than the buffer go to the handle in one call, in order
// with what was buffered; bytes built in place count once committed.
TEST(File, LargeWritesAndWritesInPlace) {
  auto sink = std::make_shared<std::string>();
  auto file = testing::fileWriting(sink, Translation::kBinary, 8);
  const std::string large(20, 'L');
  file->write("ab");
  file->write(large);
  file->write("cdefgh");
  file->write(std::string(8, 'M'));
  char* room = file->reserve(5);
  ASSERT_NE(room, nullptr);
  std::memcpy(room, "12345", 5);
  // Only 123 counts; the next write takes the place of 45.
  file->commit(3);
  file->write("z");
  // 2 + 20 + 6 + 8 + 3 + 1 bytes.
  EXPECT_EQ(file->tell(), 40);
  EXPECT_TRUE(file->close().ok());
  EXPECT_EQ(*sink, "ab" + large + "cdefgh" + std::string(8, 'M') + "123z");
  // More than the buffer holds, or a stream for reading: no room.
  auto small = testing::fileWriting(sink, Translation::kBinary, 8);
  EXPECT_EQ(small->reserve(9), nullptr);
  EXPECT_TRUE(small->hasError());
  EXPECT_EQ(testing::fileReading("x")->reserve(1), nullptr);
}

TEST(File, ReaderRefusesWrites) {
  auto file = testing::fileReading("abc");
  file->putChar('x');
  EXPECT_TRUE(file->hasError());
}

}  // namespace
}  // namespace kolvex
