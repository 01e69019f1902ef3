/*
 * Tests how uploads are stored and how their completeness is told. The store tests put a message
 * on the run's input, then check the status, the stored copy and that no work file is left behind.
 * The completeness tests place part files directly, often empty ones, because only the first
 * part's content is read. Fault file systems make writes or the directory sync fail at chosen
 * points.
 */
#include "decoder/upload_store.h"

#include <gtest/gtest.h>

#include "decoder/decoder_test_util.h"
#include "platform/fault_file_system.h"

namespace kolvex::testing {
namespace {

// These lines are part of each stored copy, since copying starts at the stream's position and not
// at the 7PLUS text.
constexpr char kHead[] = "SP KOLVEX @ HOMEBBS < USER1\nTEST.P01\n";

TEST_F(DecoderTest, StoresTheBodyUpToItsEndLine) {
  const std::string body = " go_7+. the header\nline 2\r\nline 3\n";
  world_.setRequest(run(), kHead + body + "/EX\nafter the end\n");
  ASSERT_EQ(storeUpload(run(), "\\FILES\\UP\\TEST.P01"), 0);
  EXPECT_EQ(stored("TEST.P01"), std::string(kHead) +
                                    " go_7+. the header\n"
                                    "line 2\nline 3\n");
  // The stream is back at its start, so the message can be read again.
  EXPECT_EQ(run().input->tell(), 0);
  EXPECT_EQ(workFilesIn(world_.root()), "");
}

TEST_F(DecoderTest, StoresTheWholeMessageWithoutEndLineInChunks) {
  // A long line may reach copyBody in pieces; written one after another they must give the same
  // line. With no "/EX" line, the end of the input ends the body.
  const std::string longLine(100, 'a');
  world_.setRequest(run(),
                    std::string(kHead) + " go_text. X.COR\n" + longLine + "\n");
  ASSERT_EQ(storeUpload(run(), "\\FILES\\TEST.COR"), 0);
  EXPECT_EQ(stored("TEST.COR"),
            std::string(kHead) + " go_text. X.COR\n" + longLine + "\n");
}

TEST_F(DecoderTest, TitlesWithDirectoriesNameTheSameStoredFile) {
  for (const char* title :
       {"\\FILES\\UP\\TEST.P01", "\\FILES\\UP/TEST.P01", "\\FILES\\TEST.P01"}) {
    world_.setRequest(run(), std::string(kHead) + " go_7+. " + title + "\n");
    ASSERT_EQ(storeUpload(run(), title), 0);
    // The sender's record stands beside the copy, and all three rounds share it because their
    // stems are equal.
    EXPECT_EQ(storeNames(), "TEST.P01 TEST.UPL");
    // Each message holds its own title, so finding it shows that the copy of the round before was
    // replaced.
    EXPECT_NE(stored("TEST.P01").find(title), std::string::npos);
  }
}

TEST_F(DecoderTest, BodyWithoutSevenPlusTextIsNotStored) {
  storeText("TEST.P01", "older\n");
  world_.setRequest(run(), std::string(kHead) + "just text\n go_\n/EX\n");
  // " go_" counts only at a line's start: this one is there.
  ASSERT_EQ(storeUpload(run(), "\\FILES\\TEST.P01"), 0);
  world_.setRequest(run(), std::string(kHead) + "just text go_7+.\n/EX\n");
  EXPECT_EQ(storeUpload(run(), "\\FILES\\TEST.P01"), -14);
  // The second message has "go_7+." in mid-line only, so the copy from the first store must still
  // be there.
  EXPECT_EQ(stored("TEST.P01"), std::string(kHead) + "just text\n go_\n");
  EXPECT_EQ(workFilesIn(world_.root()), "");
}

TEST_F(DecoderTest, StoreThatCannotBeWrittenWholeIsAWriteError) {
  const std::string message = std::string(kHead) + " go_7+. header\n" +
                              std::string(200, 'd') + "\n/EX\n";
  for (int64_t budget = 0; budget < 300; budget += 7) {
    // Put back each round, because a round that succeeds replaces it.
    storeText("TEST.P01", "older\n");
    FaultFileSystem faulty(world_.fileSystem());
    faulty.failWritesAfter(budget);
    auto run = runOn(faulty);
    world_.setRequest(*run, message);
    const StatusCode status = storeUpload(*run, "\\FILES\\TEST.P01");
    if (status == 0) {
      // The "/EX\n" line is not stored: 253 of the message's 257 characters remain.
      EXPECT_EQ(stored("TEST.P01").size(), message.size() - 4) << budget;
    } else {
      EXPECT_EQ(status, -4) << budget;
      EXPECT_EQ(stored("TEST.P01"), "older\n") << budget;
    }
    EXPECT_EQ(workFilesIn(world_.root()), "") << budget;
  }
}

// The stored copy's name is made durable before the run ends (and the BBS
// deletes the message); when it cannot be, the sender hears of it.
TEST_F(DecoderTest, StoredCopyIsDurableBeforeTheRunEnds) {
  const std::string message = std::string(kHead) + " go_7+. header\n/EX\n";
  FaultFileSystem logged(world_.fileSystem());
  auto run = runOn(logged);
  world_.setRequest(*run, message);
  ASSERT_EQ(storeUpload(*run, "\\FILES\\TEST.P01"), 0);
  // The sync must follow the replace, as it is the new name that has to last.
  const std::vector<std::string> expected = {
      "replace " + testWorkFile(WorkFile::kStore) + " \\store\\TEST.P01",
      "syncdir \\store\\TEST.P01"};
  EXPECT_EQ(logged.log(), expected);

  FaultFileSystem unsynced(world_.fileSystem());
  unsynced.failSyncDirectory("store/TEST.P01");
  auto other = runOn(unsynced);
  world_.setRequest(*other, message);
  EXPECT_EQ(storeUpload(*other, "\\FILES\\TEST.P01"), -4);
  // The replace came before the failed sync, so the new copy is in place and whole although the
  // sender is told to send again.
  EXPECT_EQ(stored("TEST.P01"), message.substr(0, message.size() - 4));
  EXPECT_EQ(workFilesIn(world_.root()), "");
}

TEST_F(DecoderTest, MissingStorageDirectoryIsAWriteError) {
  // The work file lies in the current directory and can still be written; the store fails later,
  // at the missing directory, and must then remove it.
  run().storageDirectory = "\\nostore\\";
  world_.setRequest(run(), std::string(kHead) + " go_7+. x\n");
  EXPECT_EQ(storeUpload(run(), "\\FILES\\TEST.P01"), -4);
  EXPECT_EQ(workFilesIn(world_.root()), "");
}

// The part count is the third field scanned, and the only one checkComplete uses; the rest makes
// the line look like a real header.
std::string headerOf(int part, int total) {
  char line[80];
  std::snprintf(line, sizeof line,
                " go_7+. %03d of %03d TEST.ZIP     0001234 0200 008 (7PLUS "
                "v2.0) \n",
                part, total);
  return line;
}

TEST_F(DecoderTest, UploadIsCompleteWhenEveryPartIsStored) {
  storeText("TEST.P01", "text before\n" + headerOf(1, 3));
  // An empty file will do, since later parts are only looked for by name.
  storeText("TEST.P02", "");
  EXPECT_EQ(checkComplete(run(), "\\FILES\\TEST.P02"), -8);
  storeText("TEST.P03", "");
  EXPECT_EQ(checkComplete(run(), "\\FILES\\TEST.P02"), 0);
  std::remove(at("store/TEST.P01").c_str());
  // Without the first part there is no part count, so the upload is incomplete although .P02 and
  // .P03 are stored.
  EXPECT_EQ(checkComplete(run(), "\\FILES\\TEST.P02"), -8);
}

TEST_F(DecoderTest, PartCountIsNamedInHexadecimal) {
  storeText("TEST.P01", headerOf(1, 16));
  for (int part = 2; part <= 15; ++part) {
    char name[16];
    std::snprintf(name, sizeof name, "TEST.P%02X", part);
    storeText(name, "");
  }
  // Parts 1 to 15 are stored as .P01 to .P0F; the sixteenth is .P10, not .P16.
  EXPECT_EQ(checkComplete(run(), "\\FILES\\TEST.P0F"), -8);
  storeText("TEST.P10", "");
  EXPECT_EQ(checkComplete(run(), "\\FILES\\TEST.P10"), 0);
}

TEST_F(DecoderTest, OnePartUploadsAreCompleteAtOnce) {
  storeText("TEST.P01", headerOf(1, 1));
  EXPECT_EQ(checkComplete(run(), "\\FILES\\TEST.P01"), 0);
  std::remove(at("store/TEST.P01").c_str());
  // The .7PL file alone makes the upload complete: it is looked for before .P01, and its content
  // is not read.
  storeText("TEST.7PL", "anything");
  EXPECT_EQ(checkComplete(run(), "\\FILES\\TEST.P05"), 0);
  EXPECT_EQ(existsInStorage(run(), "\\FILES\\test.7pl"), 1);
  EXPECT_EQ(existsInStorage(run(), "\\FILES\\TEST.COR"), 0);
}

TEST_F(DecoderTest, FirstPartWithoutHeaderOrPartCount) {
  storeText("TEST.P01", "no header\n");
  EXPECT_EQ(checkComplete(run(), "\\FILES\\TEST.P01"), -9);
  EXPECT_EQ(run().errorText, "Please resend .P01");
  // The header is found but stops before its part count, which gives -8 and not the -9 of a
  // missing header.
  storeText("TEST.P01", " go_7+. 001 of\n");
  EXPECT_EQ(checkComplete(run(), "\\FILES\\TEST.P01"), -8);
}

}  // namespace
}  // namespace kolvex::testing
