/*
 * Runs encodeFile() on pattern files in a temporary world, then reads the spool file back, splits
 * it into messages and decodes them to the bytes that went in. The tests check the exact text and
 * names of the messages, the cutting into parts, the refusals, and the state left in the run. The
 * fixture keeps one run and the content last encoded; encodeFile() changes the run, so tables call
 * SetUp() again before each row. The tests of write and read errors build their own run on a file
 * system that fails after a set number of bytes or on opening a named file.
 */
#include "encoder/part_encoder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "encoder/encoder_test_util.h"
#include "platform/fault_file_system.h"
#include "server/run_context.h"
#include "server/spool.h"
#include "testing/part_reader.h"
#include "testing/test_run.h"

namespace kolvex::testing {
namespace {

class EncodeFileTest : public ::testing::Test {
 protected:
  // A fresh run with an empty spool file; also between the cases of a table.
  void SetUp() override {
    // The old run goes first, and its spool stream with it, so that the file is removed and made
    // anew with no earlier stream still writing to it.
    run_.reset();
    (void)world_.fileSystem().remove("\\spool\\MAIL.IMP");
    run_ = world_.makeRun();
    run_->requestedName = "\\NAME.ZIP";
    run_->titleDir = "\\";
    run_->partSize = 8370;  // the default settings with a short request
  }

  // Encodes files/<name> holding `size` pattern bytes; keeps the content.
  StatusCode encode(std::string_view name, size_t size) {
    // Tests compare content_ with the decoded parts, so it holds the bytes of the latest call
    // only.
    content_ = writeSourceFile(world_, name, patternBytes(size));
    run_->requestPath = "\\FILES\\" + std::string(name);
    return encodeFile(*run_, run_->requestPath);
  }
  std::vector<PartMessage> parts() {
    return parseParts(world_.spoolText(*run_));
  }

  TestWorld world_;
  // Declared after world_ and so destroyed before it: the run is made from the world and must not
  // outlive it.
  std::unique_ptr<RunContext> run_;
  std::string content_;
};

// One row gives the file and the part size setting, then what must come out. linesPerPart is the
// header field, which is the same in all parts, while lastPartLines counts the data lines really
// present in the last one.
struct LayoutCase {
  size_t fileSize;
  int32_t partSize;
  int partCount;
  unsigned linesPerPart;
  size_t lastPartLines;
  int32_t partSizeAfter;  // run.partSize once the last part is written
};

TEST_F(EncodeFileTest, CutsFilesIntoPartsAndEveryLineDecodes) {
  // A data line carries 62 bytes, so 8370 bytes make 135 lines (0x87). With 8371 bytes the one
  // byte left over takes a whole line, and the second part counts as 62 bytes. A setting of 50034
  // is held to 512 lines: of 40000 bytes the first part takes 31744, and the other 8256 need 134
  // lines, or 8308 bytes. A setting of 0 gives 512 lines as well.
  const LayoutCase cases[] = {
      {8370, 8370, 1, 0x87, 135, 8370},
      {8371, 8370, 2, 0x87, 1, 62},
      {62, 8370, 1, 1, 1, 62},
      {63, 8370, 1, 2, 2, 63},
      {1000000, 50034, 34, 475, 455, 28210},
      {40000, 50034, 2, 512, 134, 8308},
      {2134350, 8370, 255, 0x87, 135, 8370},
      {31745, 0, 2, 512, 1, 62},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE("file of " + std::to_string(c.fileSize) + " bytes");
    // encodeFile() overwrites partSize and counts up spoolMessageCount, so a row run on the
    // previous row's context would start from wrong values.
    SetUp();
    run_->partSize = c.partSize;
    ASSERT_EQ(encode("NAME.ZIP", c.fileSize), kSuccess) << run_->errorText;
    EXPECT_EQ(run_->partSize, c.partSizeAfter);
    EXPECT_EQ(run_->spoolMessageCount, c.partCount);
    const std::vector<PartMessage> got = parts();
    ASSERT_EQ(got.size(), static_cast<size_t>(c.partCount));
    for (const PartMessage& part : got) {
      EXPECT_EQ(part.fields.linesPerPart, c.linesPerPart);
      EXPECT_EQ(part.fields.fileSize, static_cast<long>(c.fileSize));
      EXPECT_EQ(part.fields.name, "NAME.ZIP");
      // Parts before the last must be full; the address tells the last one apart.
      if (&part != &got.back()) {
        EXPECT_EQ(part.dataLines.size(), c.linesPerPart);
      }
    }
    EXPECT_EQ(got.back().dataLines.size(), c.lastPartLines);
    // Compared as a plain truth value, so that a failure does not print up to two megabytes of
    // binary data.
    EXPECT_TRUE(decodeParts(got) == content_) << "decoded bytes differ";
  }
}

TEST_F(EncodeFileTest, WritesTheMessagesOfAFileOfTwoParts) {
  ASSERT_EQ(encode("NAME.ZIP", 8371), kSuccess);
  const std::string spool = world_.spoolText(*run_);
  const std::vector<SpoolMessage> messages = splitMessages(spool);
  ASSERT_EQ(messages.size(), 2u);
  const std::vector<std::string>& first = messages[0].lines;
  // Five opening lines (envelope, title, blank, destination, sender), the header, 135 data lines,
  // the footer and "/EX". With no pass text there is no "Pass:" line.
  ASSERT_EQ(first.size(), 5 + 1 + 135 + 1 + 1u);
  EXPECT_EQ(first[0], "SP USER1@HOMEBBS < HOMEBBS");
  EXPECT_EQ(first[1], "7+ File: NAME.P01");
  EXPECT_EQ(first[2], "");
  EXPECT_EQ(first[3], "Destination: \\NAME.P01");
  EXPECT_EQ(first[4], "7PFrom: KOLVEX@HOMEBBS");
  // The header text fills 62 characters; the four after it are the marker in front of the check
  // characters.
  EXPECT_EQ(first[5].substr(0, 66),
            " go_7+. 001 of 002 NAME.ZIP     0008371 21C0 087 (7PLUS v2.0) "
            "\xB0\xB1\xB2\xDB");
  EXPECT_EQ(first[first.size() - 2].substr(0, 66),
            " stop_7+. (NAME.P01/02) [1E656000]                            "
            "\xB0\xB1\xB2\xDB");
  const std::vector<std::string>& second = messages[1].lines;
  ASSERT_EQ(second.size(), 5 + 1 + 1 + 1 + 1u);
  EXPECT_EQ(second[1], "7+ File: NAME.P02");
  // The fourth number follows this part's own length at 64 for each data line: 0040 for one line,
  // where the first part has 21C0 for 135. The 087 stays, as it gives the lines of a full part.
  EXPECT_EQ(second[5].substr(0, 62),
            " go_7+. 002 of 002 NAME.ZIP     0008371 0040 087 (7PLUS v2.0) ");
  EXPECT_EQ(second[7].substr(0, 34), " stop_7+. (NAME.P02/02) [1E656000]");
}

TEST_F(EncodeFileTest, NamesAFileOfOnePart7PlAndCopiesThePassText) {
  // The pass line comes after the sender line and moves the header from index 5 to 6.
  run_->passText = "SECRET";
  ASSERT_EQ(encode("NAME.ZIP", 8370), kSuccess);
  const std::vector<SpoolMessage> messages =
      splitMessages(world_.spoolText(*run_));
  ASSERT_EQ(messages.size(), 1u);
  const std::vector<std::string>& lines = messages[0].lines;
  EXPECT_EQ(lines[1], "7+ File: NAME.7PL");
  EXPECT_EQ(lines[3], "Destination: \\NAME.7PL");
  EXPECT_EQ(lines[5], "Pass: SECRET");
  EXPECT_EQ(lines[6].substr(0, 62),
            " go_7+. 001 of 001 NAME.ZIP     0008370 21C0 087 (7PLUS v2.0) ");
  // The footer is the last line but one, before "/EX". The 30 characters compared end just before
  // the closing bracket.
  EXPECT_EQ(lines[lines.size() - 2].substr(0, 30),
            " stop_7+. (NAME.7PL) [1E656000");
}

TEST_F(EncodeFileTest, NamesPartsUpToPff) {
  // 255 parts of 8370 bytes, the most a file can have. Part numbers are two hex digits, so part
  // 10, at index 9, is P0A.
  ASSERT_EQ(encode("NAME.ZIP", 2134350), kSuccess);
  const std::vector<PartMessage> got = parts();
  ASSERT_EQ(got.size(), 255u);
  EXPECT_EQ(got[0].title, "NAME.P01");
  EXPECT_EQ(got[9].title, "NAME.P0A");
  EXPECT_EQ(got[254].title, "NAME.PFF");
  EXPECT_EQ(got[254].footerText, " stop_7+. (NAME.PFF/FF) [1E656000]");
}

TEST_F(EncodeFileTest, RefusesMoreThan255PartsBeforeWritingAnything) {
  // Each file is one byte too long: 255 * 8370 + 1, 255 * 31744 + 1 at 512 lines a part, and 65537
  // parts of one line, a count that would wrap to 1 in 16 bits.
  const struct {
    size_t fileSize;
    int32_t partSize;
  } cases[] = {{2134351, 8370}, {8094721, 0}, {65536 * 62 + 1, 62}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileSize);
    SetUp();
    run_->partSize = c.partSize;
    EXPECT_EQ(encode("NAME.ZIP", c.fileSize), kFileTooBig);
    // This refusal is told by its status alone; planFileParts() sets a text only when there are no
    // parts.
    EXPECT_EQ(run_->errorText, "");
    EXPECT_EQ(world_.spoolText(*run_), "");
  }
}

TEST_F(EncodeFileTest, TitlesPartsWithTheDestination) {
  run_->requestedName = "\\FILE.ARC";
  run_->destination = "\\PUB\\NEW.ZIP";
  ASSERT_EQ(encode("FILE.ARC", 2 * 8370 + 100), kSuccess);
  std::vector<PartMessage> got = parts();
  ASSERT_EQ(got.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // One leading zero is enough, as the part numbers here stay below 10.
    const std::string n = "0" + std::to_string(i + 1);
    EXPECT_EQ(got[i].title, "\\PUB\\NEW.P" + n);
    EXPECT_EQ(got[i].destination, "\\FILE.P" + n);
    EXPECT_EQ(got[i].fields.name, "NEW.ZIP");
    EXPECT_EQ(got[i].footerText, " stop_7+. (NEW.P" + n + "/03) [1E656000]");
  }
  EXPECT_TRUE(decodeParts(got) == content_);

  SetUp();
  run_->requestedName = "\\FILE.ARC";
  // Without a separator in the destination the footer takes the part name, FILE.P01, and not the
  // title's NEW.P01 as above.
  run_->destination = "NEW.ZIP";
  ASSERT_EQ(encode("FILE.ARC", 2 * 8370 + 100), kSuccess);
  got = parts();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].title, "NEW.P01");
  EXPECT_EQ(got[0].fields.name, "NEW.ZIP");
  EXPECT_EQ(got[0].footerText, " stop_7+. (FILE.P01/03) [1E656000]");

  // Blanks at its end, as the keyword search keeps them, are sent as ever.
  SetUp();
  run_->requestedName = "\\FILE.ARC";
  // The title is cut before the last '.', which drops the blanks. In the header name they make 9
  // characters, still within the field's 12.
  run_->destination = "NEW.ZIP  ";
  ASSERT_EQ(encode("FILE.ARC", 2 * 8370 + 100), kSuccess) << run_->errorText;
  got = parts();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].title, "NEW.P01");
  EXPECT_EQ(got[0].fields.name, "NEW.ZIP");
}

TEST_F(EncodeFileTest, MovesOnToOverflowFilesAfterMessagesPerSpool) {
  run_->messagesPerSpool = 10;
  run_->spoolNumber = findFreeOverflowNumber(*run_);
  // One line per part, so 25 * 62 bytes give 25 messages: 10, 10 and 5 over three spool files.
  run_->partSize = 62;
  ASSERT_EQ(encode("NAME.ZIP", 25 * 62), kSuccess);
  // The count starts again with each spool file, so it shows the last file's messages and not all
  // 25.
  EXPECT_EQ(run_->spoolMessageCount, 5);
  EXPECT_EQ(run_->spoolPath, "\\spool\\MAIL.002");
  (void)world_.spoolText(*run_);
  const std::string files[] = {"MAIL.IMP", "MAIL.001", "MAIL.002"};
  const size_t counts[] = {10, 10, 5};
  std::vector<PartMessage> all;
  for (int i = 0; i < 3; ++i) {
    const std::vector<PartMessage> got =
        parseParts(readFile(world_.at("spool/" + files[i])));
    EXPECT_EQ(got.size(), counts[i]) << files[i];
    all.insert(all.end(), got.begin(), got.end());
  }
  ASSERT_EQ(all.size(), 25u);
  // The first message of the second file is part 11: part numbers run on across spool files.
  EXPECT_EQ(all[10].title, "NAME.P0B");
  EXPECT_TRUE(decodeParts(all) == content_);
}

TEST_F(EncodeFileTest, RefusesWhatAPartMessageCannotCarry) {
  // A null destination leaves the run without one. The names called too long are header names over
  // 12 characters: ABCDEFGH.ZIPPED has 15 and ABCDEFGHIJKLM has 13.
  const struct {
    const char* name;
    size_t size;
    int32_t partSize;
    const char* destination;
    StatusCode status;
    const char* errorText;
  } cases[] = {
      {"EMPTY.ZIP", 0, 8370, nullptr, kSettingRefused,
       "\\FILES\\EMPTY.ZIP is empty, nothing to send\n"},
      {"LONGNAME9.ZIP", 100, 8370, nullptr, kSettingRefused,
       "\\FILES\\LONGNAME9.ZIP is not a DOS 8.3 file name\n"},
      {"A.B.C", 100, 8370, nullptr, kSettingRefused,
       "\\FILES\\A.B.C is not a DOS 8.3 file name\n"},
      {"NAME.ZIPX", 100, 8370, nullptr, kSettingRefused,
       "\\FILES\\NAME.ZIPX is not a DOS 8.3 file name\n"},
      {"NAME.ZIP", 100, 8370, "\\PUB\\ABCDEFGH.ZIPPED", kSettingRefused,
       "Destination \\PUB\\ABCDEFGH.ZIPPED is too long\n"},
      {"NAME.ZIP", 100, 8370, "\\PUB\\ABCDEFGHIJKLM", kSettingRefused,
       "Destination \\PUB\\ABCDEFGHIJKLM is too long\n"},
      {"NAME.ZIP", 100, 8370, "\\PUB\\NEW ZIP.ZIP", kSettingRefused,
       "Destination \\PUB\\NEW ZIP.ZIP holds a blank\n"},
      {"NAME.ZIP", 100, 8370, "NEW.ZIP X  ", kSettingRefused,
       "Destination NEW.ZIP X   holds a blank\n"},
      {"NAME.ZIP", 100, 8370, "\\PUB\\NEW\tZIP.ZIP", kSettingRefused,
       "Destination \\PUB\\NEW\tZIP.ZIP holds a blank\n"},
      {"NAME.ZIP", 100, -62, nullptr, kInternalFailure,
       "Part size setting gives no parts\n"},
      {"MISSING.ZIP", 0, 8370, nullptr, kFileNotFound,
       "\\FILES\\MISSING.ZIP Does not exist\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    run_->partSize = c.partSize;
    if (c.destination) run_->destination = c.destination;
    // encode() would create the file, so this test writes it itself and leaves the missing one
    // out.
    if (std::string(c.name) != "MISSING.ZIP") {
      writeSourceFile(world_, c.name, patternBytes(c.size));
    }
    run_->requestPath = "\\FILES\\" + std::string(c.name);
    EXPECT_EQ(encodeFile(*run_, run_->requestPath), c.status);
    EXPECT_EQ(run_->errorText, c.errorText);
    // All these checks come before the first message is appended, so a refusal leaves the spool
    // file empty.
    EXPECT_EQ(world_.spoolText(*run_), "");
  }
}

TEST_F(EncodeFileTest, TreatsDirectoriesAndFifosAsMissing) {
  makeDirectory(world_.at("files/SUB.ZIP"));
  // Opening a FIFO for reading normally waits for a writer, and there is none here; the test would
  // hang if the source were opened that way.
  ASSERT_EQ(::mkfifo(world_.at("files/PIPE.ZIP").c_str(), 0600), 0);
  for (const std::string name : {"SUB.ZIP", "PIPE.ZIP"}) {
    SetUp();
    run_->requestPath = "\\FILES\\" + name;
    EXPECT_EQ(encodeFile(*run_, run_->requestPath), kFileNotFound);
    EXPECT_EQ(run_->errorText, run_->requestPath + " Does not exist\n");
    EXPECT_EQ(world_.spoolText(*run_), "");
  }
}

// With the run lock the spool stream stays open across parts and a part cut
// short is taken back from the stream's position; without it the file is
// opened anew for every part. Both leave only whole parts.
TEST(EncodeFileWriteErrors, StopsWithWriteErrorAfterTheLastCompletePart) {
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "under the run lock" : "without the run lock");
    TestWorld world;
    const std::string content =
        writeSourceFile(world, "NAME.ZIP", patternBytes(3 * 8370));
    FixedHost host(1 << 20, CalendarDate{1995, 3, 5});
    CapturingConsole console;
    size_t fullSize = 0;
    int failures = 0;
    // Each round lets 1499 more bytes through before writes fail, which moves the failure across
    // heads, data lines and footers. The loop ends at the first budget that holds the whole spool
    // text.
    for (int64_t budget = 0;; budget += 1499) {
      SCOPED_TRACE("failing after " + std::to_string(budget) + " bytes");
      (void)world.fileSystem().remove("\\spool\\MAIL.IMP");
      FaultFileSystem faults(world.fileSystem());
      faults.failWritesAfter(budget);
      auto run = TestWorld::makeRunOn(faults, host, console);
      run->partSize = 8370;
      run->holdsRunLock = locked;
      run->requestPath = "\\FILES\\NAME.ZIP";
      const StatusCode status = encodeFile(*run, run->requestPath);
      (void)closeSpool(*run);
      const std::string spool = readFile(world.at("spool/MAIL.IMP"));
      // Receives what follows the last complete message.
      std::string rest;
      const std::vector<SpoolMessage> messages = splitMessages(spool, &rest);
      std::vector<PartMessage> parts;
      for (const SpoolMessage& message : messages) {
        PartMessage part;
        ASSERT_TRUE(parsePartMessage(message, &part));
        EXPECT_EQ(part.dataLines.size(), 135u);
        parts.push_back(part);
      }
      // A part cut short is taken back whole: the BBS would read the next
      // messages as its rest.
      EXPECT_EQ(rest, "");
      if (status == kSuccess) {
        EXPECT_EQ(parts.size(), 3u);
        EXPECT_TRUE(decodeParts(parts) == content);
        fullSize = spool.size();
        break;
      }
      EXPECT_EQ(status, kWriteError);
      ++failures;
      EXPECT_LT(parts.size(), 3u);
      // endMessage() both counts a message and flushes it, so the count may include one whose
      // flush failed and which was then taken back.
      EXPECT_GE(run->spoolMessageCount, static_cast<int32_t>(parts.size()));
      EXPECT_LE(run->spoolMessageCount, static_cast<int32_t>(parts.size()) + 1);
    }
    EXPECT_GT(fullSize, 3u * 8370);
    // Every budget below fullSize must fail and one equal to it must succeed, which is fullSize /
    // 1499 rounded up. For 3000 bytes the budgets 0, 1499 and 2998 would fail: (3000 + 1498) /
    // 1499 = 3.
    EXPECT_EQ(failures, static_cast<int>((fullSize + 1498) / 1499));
  }
}

TEST_F(EncodeFileTest, KeepsTheSpoolOpenUnderTheRunLockWithTheSameBytes) {
  ASSERT_EQ(encode("NAME.ZIP", 3 * 8370 + 5), kSuccess);
  // Kept before SetUp() removes the spool file, to compare with the run under the lock.
  const std::string reopened = world_.spoolText(*run_);
  SetUp();
  run_->holdsRunLock = true;
  const File* before = run_->spool.get();
  ASSERT_EQ(encode("NAME.ZIP", 3 * 8370 + 5), kSuccess);
  // The same stream object after four parts shows that none of them opened the file anew.
  EXPECT_EQ(run_->spool.get(), before);
  EXPECT_EQ(world_.spoolText(*run_), reopened);
  EXPECT_EQ(parts().size(), 4u);
}

TEST(EncodeFileWriteErrors, ASpoolFileThatCannotBeOpenedAgainIsAWriteError) {
  TestWorld world;
  writeSourceFile(world, "NAME.ZIP", patternBytes(100));
  FixedHost host(1 << 20, CalendarDate{1995, 3, 5});
  CapturingConsole console;
  FaultFileSystem faults(world.fileSystem());
  auto run = TestWorld::makeRunOn(faults, host, console);
  // Set after the run is made, so that only later openings fail. This run is not given the lock,
  // so writePartMessage() opens the spool file again for its first part and fails there.
  faults.failOpen("MAIL.IMP");
  run->partSize = 8370;
  EXPECT_EQ(encodeFile(*run, "\\FILES\\NAME.ZIP"), kWriteError);
  EXPECT_EQ(run->spool, nullptr);
}

TEST(EncodeFileReadErrors, AnswersAReadErrorAsAFailureNotAsTheEnd) {
  TestWorld world;
  writeSourceFile(world, "NAME.ZIP", patternBytes(3 * 8370));
  FixedHost host(1 << 20, CalendarDate{1995, 3, 5});
  CapturingConsole console;
  FaultFileSystem faults(world.fileSystem());
  // Lies between the end of the first part at 8370 bytes and that of the second at 16740, so the
  // error comes well before the end of the file.
  faults.failReadsAfter(10000);
  auto run = TestWorld::makeRunOn(faults, host, console);
  run->partSize = 8370;
  EXPECT_EQ(encodeFile(*run, "\\FILES\\NAME.ZIP"), kInternalFailure);
  EXPECT_EQ(run->errorText, "\\FILES\\NAME.ZIP could not be read\n");
  EXPECT_EQ(parseParts(world.spoolText(*run)).size(), 1u);
}

}  // namespace
}  // namespace kolvex::testing
