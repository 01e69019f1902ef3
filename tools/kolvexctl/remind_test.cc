#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "driver/config.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/real_file_system.h"
#include "platform/run_lock.h"
#include "platform/system_log.h"
#include "server/run_context.h"
#include "server/spool.h"
#include "server/upload_record.h"
#include "sevenplus/report_reader.h"
#include "testing/part_builder.h"
#include "testing/test_util.h"
#include "tools/kolvexctl/kolvexctl.h"
#include "tools/kolvexctl/remind_command.h"
#include "tools/kolvexctl/remind_plan.h"
#include "tools/kolvexctl/reminder_writer.h"
#include "tools/kolvexctl/storage_report.h"
#include "tools/kolvexctl/storage_scan.h"

namespace kolvex::ctl {
namespace {

using testing::listNames;
using testing::makeDirectory;
using testing::PartBuilder;
using testing::randomBytes;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

constexpr uint32_t kTimeA = 0x1E656000;  // 1995-03-05 12:00:00
constexpr int64_t kHour = 3600;
constexpr std::time_t kNow = 1798200000;  // a moment in 2026

UploaderInfo uploaderAtBbsa() {
  UploaderInfo uploader;
  uploader.replyTo = "KOLVEX";
  uploader.replyAt = "BBSA";
  uploader.serverName = "KOLVEX";
  uploader.titleDir = "\\";
  return uploader;
}

// An upload of 12 parts of 10 lines (file of 7000 bytes: 113 lines, the
// last part 3), parts 3 and 7-9 missing, as the scan would find it.
StoredUpload waitingUpload() {
  StoredUpload upload;
  upload.stem = "F";
  upload.fileName = "f.bin";
  upload.fileSize = 7000;
  upload.totalParts = 12;
  upload.linesPerPart = 10;
  for (int part = 1; part <= 12; ++part) {
    if (part == 3 || (part >= 7 && part <= 9)) {
      upload.missingParts.push_back(part);
    } else {
      upload.parts[part].hasHeader = true;
    }
  }
  upload.newestMessage = kNow - 30 * kHour;
  upload.uploader = uploaderAtBbsa();
  return upload;
}

TEST(RemindLines, TheLastPartIsCountedFromTheFileSize) {
  StoredUpload upload = waitingUpload();
  EXPECT_EQ(linesOfPart(upload, 1), 10);
  EXPECT_EQ(linesOfPart(upload, 11), 10);
  EXPECT_EQ(linesOfPart(upload, 12), 3);  // 113 lines in all
  EXPECT_EQ(linesOfPart(upload, 13), 0);
  upload.fileSize = 12 * 10 * 62;  // the last part full
  EXPECT_EQ(linesOfPart(upload, 12), 10);
}

// Whole missing parts, the missing lines of present parts, less the lines
// held from corrections, which may cover a missing part in pieces.
TEST(RemindLines, WhatIsAskedForIsWhatIsNeitherStoredNorHeld) {
  StoredUpload upload = waitingUpload();
  upload.missingParts = {3, 12};
  upload.parts.erase(12);
  upload.parts.emplace(7, StoredPartInfo{});
  upload.parts.emplace(8, StoredPartInfo{});
  upload.parts.emplace(9, StoredPartInfo{});
  upload.parts[5].missing = {{2, 2}, {6, 9}};
  upload.heldLines[3] = {{4, 5}, {0, 1}};
  upload.heldLines[5] = {{7, 7}};
  const std::vector<PartLines> lines = linesToAskFor(upload);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].part, 3);
  EXPECT_EQ(lines[0].lines,
            (std::vector<LineRange>{{2, 3}, {6, 9}}));
  EXPECT_EQ(lines[1].part, 5);
  EXPECT_EQ(lines[1].lines, (std::vector<LineRange>{{2, 2}, {6, 6}, {8, 9}}));
  EXPECT_EQ(lines[2].part, 12);
  EXPECT_EQ(lines[2].lines, (std::vector<LineRange>{{0, 2}}));
  EXPECT_EQ(missingText(upload),
            "parts P03, P0C of 12; lines missing: P05 4");
}

// One correction carries so many lines: the lowest parts first, whole, the
// rest in the next reminder; a part larger than that alone goes in part.
TEST(RemindLines, AReminderAsksForNoMoreThanOneCorrectionCarries) {
  const int half = kMaxLinesPerReminder / 2;
  bool more = true;
  std::vector<PartLines> all = {{1, {{0, half - 1}}}, {2, {{0, half - 1}}}};
  EXPECT_EQ(firstReminderLines(all, &more).size(), 2u);
  EXPECT_FALSE(more);
  all.push_back({3, {{0, 0}}});
  const std::vector<PartLines> first = firstReminderLines(all, &more);
  EXPECT_EQ(first.size(), 2u);
  EXPECT_TRUE(more);
  const std::vector<PartLines> huge = {
      {1, {{0, 9}, {20, kMaxLinesPerReminder + 100}}}};
  const std::vector<PartLines> cut = firstReminderLines(huge, &more);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].lines,
            (std::vector<LineRange>{{0, 9}, {20, kMaxLinesPerReminder + 9}}));
  EXPECT_TRUE(more);
}

TEST(RemindSelection, WhoIsRemindedAndWhoIsNot) {
  const RemindOptions options;  // after 24 hours, 3 times
  struct Case {
    const char* name;
    void (*change)(StoredUpload&);
    RemindAction action;
    const char* why;
  } cases[] = {
      {"due", [](StoredUpload&) {}, RemindAction::kRemind,
       "asks for 40 lines"},
      {"a young message",
       [](StoredUpload& u) { u.newestMessage = kNow - 5 * kHour; },
       RemindAction::kPassOver,
       "its newest message, report or reminder is 5 hours old, not yet 1 "
       "day"},
      {"a young reminder",
       [](StoredUpload& u) {
         u.remindersSent = 1;
         u.markerChanged = kNow - 23 * kHour;
       },
       RemindAction::kPassOver,
       "its newest message, report or reminder is 23 hours old, not yet 1 "
       "day"},
      {"the third reminder",
       [](StoredUpload& u) {
         u.remindersSent = 2;
         u.markerChanged = kNow - 25 * kHour;
       },
       RemindAction::kRemind, "asks for 40 lines"},
      {"three reminders sent",
       [](StoredUpload& u) { u.remindersSent = 3; }, RemindAction::kTellSysop,
       "given up after 3 reminders"},
      {"given up, and the sysop told",
       [](StoredUpload& u) {
         u.remindersSent = 3;
         u.sysopTold = true;
       },
       RemindAction::kPassOver,
       "given up after 3 reminders; the sysop was told"},
      {"no uploader", [](StoredUpload& u) { u.uploader.reset(); },
       RemindAction::kTellSysop, "its uploader is unknown"},
      {"complete",
       [](StoredUpload& u) {
         u.missingParts.clear();
         for (int p = 1; p <= 12; ++p) u.parts[p].hasHeader = true;
       },
       RemindAction::kPassOver,
       "every part and line is there; the next run joins it"},
      {"lines missing, no report sent",
       [](StoredUpload& u) {
         u.missingParts.clear();
         for (int p = 1; p <= 12; ++p) u.parts[p].hasHeader = true;
         u.parts[2].missing = {{3, 4}};
       },
       RemindAction::kPassOver,
       "lines are missing, but no error report was sent for them"},
      {"the join's report unanswered",
       [](StoredUpload& u) {
         u.missingParts.clear();
         for (int p = 1; p <= 12; ++p) u.parts[p].hasHeader = true;
         u.parts[2].missing = {{3, 4}};
         u.reportsSent = 1;
         u.markerChanged = kNow - 48 * kHour;
       },
       RemindAction::kRemind, "asks for 2 lines"},
      {"a late copy",
       [](StoredUpload& u) {
         u.lateCopyOf = JoinedFile{kNow - 50 * kHour, "F.BIN", 7000, kTimeA};
       },
       RemindAction::kPassOver, ""},
      {"no header", [](StoredUpload& u) { u.totalParts = 0; },
       RemindAction::kPassOver, "no part holds a 7PLUS header line"},
      {"an unsafe header name",
       [](StoredUpload& u) { u.fileName = "a\\..\\..\\b.zip"; },
       RemindAction::kPassOver, "its headers name no safe file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoredUpload upload = waitingUpload();
    c.change(upload);
    const RemindChoice choice = chooseReminder(upload, kNow, options);
    EXPECT_EQ(choice.action, c.action);
    if (*c.why != '\0') {
      EXPECT_EQ(choice.why, c.why);
    }
  }
  StoredUpload late = waitingUpload();
  late.lateCopyOf = JoinedFile{kNow - 50 * kHour, "F.BIN", 7000, kTimeA};
  EXPECT_TRUE(chooseReminder(late, kNow, options)
                  .why.starts_with("a late copy of f.bin, joined 20"));
  // --after 0: every such upload now.
  StoredUpload young = waitingUpload();
  young.newestMessage = kNow;
  EXPECT_EQ(chooseReminder(young, kNow, RemindOptions{0, 3}).action,
            RemindAction::kRemind);
}

// A server's directory with kolvex.cfg, its storage and spool, and the
// machine kolvexctl runs on: a clock the test sets and a captured log.
class RemindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    makeDirectory(dir_.at("store"));
    makeDirectory(dir_.at("spool"));
    makeDirectory(dir_.at("files"));
    writeConfig(0, 255);
    // A minute ahead of the wall clock, which dates the marker files that
    // remind writes: a second ticking over during a test must not make a
    // marker younger than the hours the test lets pass.
    host_.setUnixTime(std::time(nullptr) + 60);
  }
  void writeConfig(int messagesPerSpool, int queueLimit) {
    writeFile(dir_.at("kolvex.cfg"),
              std::to_string(messagesPerSpool) +
                  "\n9424\n4092\nspool/MAIL.IMP\nfiles/\nMYBBS\nstore/\n" +
                  std::to_string(queueLimit) + "\nSYSOP\n");
  }

  // Stores part `part` as STEM.Pnn, dated `age` seconds before now.
  void store(const PartBuilder& parts, const std::string& stem, int part,
             int64_t age) {
    char name[16];
    std::snprintf(name, sizeof name, "%s.P%02X", stem.c_str(), part);
    put(name, "SP KOLVEX @ MYBBS < DL1ABC\n" + std::string(name) + "\n\n" +
                  parts.partText(part),
        age);
  }
  void put(const std::string& name, const std::string& text, int64_t age) {
    const std::string path = dir_.at("store/" + name);
    writeFile(path, text);
    const std::time_t when = host_.unixTime() - age;
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  // The server's record of a message stored for upload `stem`: from
  // KOLVEX@BBSA, as a run keeps it.
  void record(const std::string& stem, const std::string& storedName,
              const std::string& replyAt = "BBSA") {
    RealFileSystem fileSystem("/", dir_.path());
    UploaderRecord kept = uploaderAtBbsa();
    kept.replyAt = replyAt;
    kept.storedName = storedName;
    kept.senderCall = "KOLVEX";
    kept.time = host_.unixTime() - 30 * kHour;
    const std::string path = uploadFilePath("store/", stem, kUploaderSuffix);
    ASSERT_TRUE(appendUploaderRecord(fileSystem, path, kept).ok());
    const struct timespec times[2] = {{kept.time, 0}, {kept.time, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, fileSystem.hostPath(path).c_str(), times, 0),
              0);
  }
  // Lets `hours` pass: the clock moves on.
  void pass(int64_t hours) { host_.setUnixTime(host_.unixTime() + hours * kHour); }

  int run(std::vector<std::string> arguments) {
    out_.clear();
    errors_.clear();
    arguments.insert(arguments.end(), {"--directory", dir_.path()});
    return runKolvexctl(arguments, Environment{log_, "", &host_}, &out_,
                        &errors_);
  }
  std::string spool(const std::string& name = "MAIL.IMP") {
    const std::string path = dir_.at("spool/" + name);
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? readFile(path) : "";
  }

  Settings settings() {
    RealFileSystem fileSystem("/", dir_.path());
    Settings settings;
    parseSettings({"0", "9424", "4092", "spool/MAIL.IMP", "files/", "MYBBS",
                   "store/", "255", "SYSOP"},
                  &settings);
    return settings;
  }

  TempDir dir_;
  FixedHost host_{1 << 20, {2026, 12, 30}};
  CapturingSystemLog log_;
  std::string out_;
  std::string errors_;
};

// The reminder as the uploader gets it: a join's report in every line that
// counts, naming the whole missing part and the present part's lost line,
// and its section CRC checks.
TEST_F(RemindTest, TheReminderIsAnErrorReportForWhatIsMissing) {
  PartBuilder parts(randomBytes(3000, 3), "REP.ZIP", 20, kTimeA);
  parts.dropLine(3, 5);
  store(parts, "REP", 1, 30 * kHour);
  store(parts, "REP", 3, 30 * kHour);
  RealFileSystem fileSystem("/", dir_.path());
  StorageListing listing = scanStorage(fileSystem, "store/");
  ASSERT_EQ(listing.uploads.size(), 1u);
  StoredUpload& upload = listing.uploads[0];
  upload.uploader = uploaderAtBbsa();
  upload.uploader->passText = "secret";
  const RemindChoice choice = chooseReminder(upload, host_.unixTime(), {});
  ASSERT_EQ(choice.action, RemindAction::kRemind) << choice.why;

  CapturingConsole console;
  RunContext run(fileSystem, host_, console);
  applySettings(settings(), run);
  ASSERT_TRUE(openSpool(run).ok());
  ASSERT_TRUE(writeReminder(run, choice));
  finishSpool(run);
  std::string text = spool();
  const size_t crc = text.find("CRC ");
  ASSERT_NE(crc, std::string::npos);
  EXPECT_EQ(text.substr(0, crc) + text.substr(crc + 9),
            "SP KOLVEX@BBSA < MYBBS\n"
            "\\rep.err\n\n"
            "Kolvex V3.1 still waits for parts of your 7+ file\n"
            "Please send the server a correction for the lines listed below "
            "to\n"
            "the address noted in the 7PFrom field. Thank you and 73\n\n"
            "7PFrom: KOLVEX@MYBBS\n"
            "Pass: secret\n"
            " go_text. REP.ERR\n"
            "7PLUS error report: REP.ZIP 014 3000\n"
            "02\n"
            "000 001 002 003 004 005 006 007 008 009 00A 00B 00C 00D 00E 00F "
            "010 011 \n"
            "012 013 FFF\n"
            "03\n"
            "004 FFF\n"
            "[1E656000]\n"
            "00\n"
            " stop_text.\n"
            "/EX\n");
  std::string error;
  EXPECT_EQ(verifyReportCrc(fileSystem, dir_.at("spool/MAIL.IMP"), 0, &error),
            0)
      << error;
}

// Without a kept uploader the sysop is told, once; a second remind passes
// it over. --dry-run sends and marks nothing.
TEST_F(RemindTest, AnUnknownUploaderIsToldToTheSysopOnce) {
  const PartBuilder parts(randomBytes(3000, 3), "OLD.ZIP", 20, kTimeA);
  store(parts, "OLD", 1, 30 * kHour);
  EXPECT_EQ(run({"remind", "--dry-run"}), kExitSound) << errors_;
  EXPECT_EQ(out_,
            "OLD: would tell the sysop: its uploader is unknown\n"
            "kolvexctl remind: 0 would be reminded, 1 for the sysop, 0 passed "
            "over\n");
  EXPECT_EQ(spool(), "");
  EXPECT_EQ(listNames(dir_.at("store")), "OLD.P01");
  EXPECT_EQ(log_.text(), "");

  EXPECT_EQ(run({"remind"}), kExitSound) << errors_;
  EXPECT_EQ(out_,
            "OLD: told the sysop: its uploader is unknown\n"
            "kolvexctl remind: 0 reminded, 1 for the sysop, 0 passed over\n");
  const std::string message = spool();
  EXPECT_TRUE(message.starts_with("SP SYSOP@MYBBS < MYBBS\n"
                                  "Kolvex V3.1: upload OLD is not reminded\n"))
      << message;
  EXPECT_NE(message.find("Missing: parts P02-P03 of 3\n"), std::string::npos)
      << message;
  EXPECT_TRUE(message.ends_with("/EX\n"));
  EXPECT_TRUE(readFile(dir_.at("store/old.SRV")).starts_with("Sysop told ["));
  EXPECT_EQ(log_.text(),
            "done=sysop-told upload=\"OLD\" file=\"old.zip\" bytes=3000 "
            "parts=3 present=1 uploader=\"unknown\" why=\"its uploader is "
            "unknown\"\n");

  EXPECT_EQ(run({"remind", "--after", "0"}), kExitSound) << errors_;
  EXPECT_EQ(out_,
            "OLD: passed over: its uploader is unknown; the sysop was told\n"
            "kolvexctl remind: 0 reminded, 0 for the sysop, 1 passed over\n");
  EXPECT_EQ(spool(), message);
}

// The run lock is held while the storage is read and the spool written.
TEST_F(RemindTest, TheRunLockIsTakenFirst) {
  const PartBuilder parts(randomBytes(3000, 3), "OLD.ZIP", 20, kTimeA);
  store(parts, "OLD", 1, 30 * kHour);
  RunLock other;
  ASSERT_TRUE(other.take(dir_.at("spool/MAIL.LCK"),
                         std::chrono::milliseconds(0))
                  .ok());
  EXPECT_EQ(run({"remind"}), kExitProblems);
  EXPECT_EQ(errors_, "kolvexctl remind: cannot get the run lock: " +
                         dir_.at("spool/MAIL.LCK") +
                         ": held by another run; nothing sent\n");
  EXPECT_EQ(spool(), "");
  EXPECT_EQ(listNames(dir_.at("store")), "OLD.P01");
}


// The road of a lost part with nobody answering: reminded when due, again
// a day after each reminder, three times; then the sysop is told, once.
TEST_F(RemindTest, AnUploadIsRemindedUntilItIsGivenUp) {
  const PartBuilder parts(randomBytes(3000, 3), "OLD.ZIP", 20, kTimeA);
  store(parts, "OLD", 1, 30 * kHour);
  store(parts, "OLD", 3, 30 * kHour);
  record("OLD", "OLD.P01");
  record("OLD", "OLD.P03");
  const std::string reminded =
      "OLD: reminded KOLVEX@BBSA: asks for 20 lines\n"
      "kolvexctl remind: 1 reminded, 0 for the sysop, 0 passed over\n";
  EXPECT_EQ(run({"remind"}), kExitSound) << errors_;
  EXPECT_EQ(out_, reminded);
  EXPECT_EQ(readFile(dir_.at("store/old.SRV")), "Reminder sent [2026-12-30]\n");
  const std::string first = spool();
  EXPECT_TRUE(first.starts_with("SP KOLVEX@BBSA < MYBBS\n\\old.err\n\n"))
      << first;
  EXPECT_NE(first.find("7PLUS error report: OLD.ZIP 014 3000\n02\n000 "),
            std::string::npos)
      << first;

  // The reminder made the marker young: nothing goes within the day.
  pass(20);
  EXPECT_EQ(run({"remind"}), kExitSound) << errors_;
  EXPECT_EQ(out_,
            "OLD: passed over: its newest message, report or reminder is 20 "
            "hours old, not yet 1 day\n"
            "kolvexctl remind: 0 reminded, 0 for the sysop, 1 passed over\n");
  EXPECT_EQ(spool(), first);
  for (int round = 2; round <= 3; ++round) {
    pass(25);
    EXPECT_EQ(run({"remind"}), kExitSound) << errors_;
    EXPECT_EQ(out_, reminded) << round;
  }
  pass(25);
  EXPECT_EQ(run({"remind"}), kExitSound) << errors_;
  EXPECT_EQ(out_,
            "OLD: told the sysop: given up after 3 reminders\n"
            "kolvexctl remind: 0 reminded, 1 for the sysop, 0 passed over\n");
  const std::string all = spool();
  EXPECT_NE(all.find("Uploader: KOLVEX@BBSA\nMissing: parts P02 of 3\n"
                     "Reminders sent: 3\n"),
            std::string::npos)
      << all;
  pass(25);
  EXPECT_EQ(run({"remind", "--times", "3"}), kExitSound) << errors_;
  EXPECT_EQ(out_,
            "OLD: passed over: given up after 3 reminders; the sysop was "
            "told\n"
            "kolvexctl remind: 0 reminded, 0 for the sysop, 1 passed over\n");
  EXPECT_EQ(spool(), all);
  EXPECT_EQ(log_.entries().size(), 6u);
  EXPECT_EQ(log_.entries()[0].line,
            "done=reminded upload=\"OLD\" file=\"old.zip\" bytes=3000 "
            "parts=3 present=2 uploader=\"KOLVEX@BBSA\" why=\"asks for 20 "
            "lines\"");
}

// A full queue sends no reminder to another BBS this time, says so in the
// log and marks nothing: the next remind sends it.
TEST_F(RemindTest, AFullQueueHoldsTheReminderBack) {
  writeConfig(1, 2);
  writeFile(dir_.at("spool/MAIL.001"), "");
  writeFile(dir_.at("spool/MAIL.002"), "");
  const PartBuilder parts(randomBytes(3000, 3), "OLD.ZIP", 20, kTimeA);
  store(parts, "OLD", 1, 30 * kHour);
  record("OLD", "OLD.P01");
  EXPECT_EQ(run({"remind"}), kExitSound) << errors_;
  EXPECT_EQ(out_,
            "OLD: not sent: the output queue is full; asks for 29 lines\n"
            "kolvexctl remind: 0 reminded, 0 for the sysop, 0 passed over, 1 "
            "not sent\n");
  EXPECT_EQ(spool(), "");
  EXPECT_EQ(listNames(dir_.at("store")), "OLD.P01 OLD.UPL");
  ASSERT_EQ(log_.entries().size(), 1u);
  EXPECT_EQ(log_.entries()[0].priority, LogPriority::kWarning);
  EXPECT_NE(log_.entries()[0].line.find("done=not-sent"), std::string::npos);
  // A reminder to the own BBS is never held back, as a run's replies there
  // are not.
  record("OLD", "OLD.P01", "MYBBS");
  EXPECT_EQ(run({"remind"}), kExitSound) << errors_;
  EXPECT_EQ(out_,
            "OLD: reminded KOLVEX@MYBBS: asks for 29 lines\n"
            "kolvexctl remind: 1 reminded, 0 for the sysop, 0 passed over\n");
  EXPECT_TRUE(spool().starts_with("SP KOLVEX@MYBBS < MYBBS\n"));
}

// A record that a crash cut short is passed over: the whole one before it
// names the uploader, and storage says so; with only a torn one the
// uploader is unknown.
TEST_F(RemindTest, ATornRecordIsPassedOver) {
  const PartBuilder parts(randomBytes(3000, 3), "OLD.ZIP", 20, kTimeA);
  store(parts, "OLD", 1, 30 * kHour);
  record("OLD", "OLD.P01");
  const std::string path = dir_.at("store/OLD.UPL");
  const std::string whole = readFile(path);
  writeFile(path, whole + whole.substr(0, whole.size() / 2));
  EXPECT_EQ(run({"storage"}), kExitSound) << errors_;
  EXPECT_NE(out_.find("  uploader: KOLVEX@BBSA; 1 torn record passed over\n"),
            std::string::npos)
      << out_;
  EXPECT_EQ(run({"remind", "--dry-run"}), kExitSound) << errors_;
  EXPECT_EQ(out_.substr(0, out_.find('\n')),
            "OLD: would remind KOLVEX@BBSA: asks for 29 lines");
  writeFile(path, whole.substr(0, whole.size() - 1));
  EXPECT_EQ(run({"remind", "--dry-run"}), kExitSound) << errors_;
  EXPECT_EQ(out_.substr(0, out_.find('\n')),
            "OLD: would tell the sysop: its uploader is unknown");
  EXPECT_EQ(spool(), "");
}

// A correction that waits alone has an owner as parts do: storage names
// the call that alone may add to that upload.
TEST_F(RemindTest, StorageNamesTheOwnerOfACorrectionWaitingAlone) {
  put("X.COR", "SP KOLVEX @ MYBBS < DL9XX\nX.COR\n\n go_text. X.COR\n", kHour);
  record("X", "X.COR");
  EXPECT_EQ(run({"storage"}), kExitSound) << errors_;
  EXPECT_NE(out_.find("X: no 7PLUS header\n  uploader: KOLVEX@BBSA\n"),
            std::string::npos)
      << out_;
}

// A copy of a part that comes after its file was joined waits for parts
// that never come: never reminded, shown as what it is, and cleaned away
// after a day.
TEST_F(RemindTest, ALateCopyOfAJoinedFile) {
  const PartBuilder parts(randomBytes(3000, 3), "OLD.ZIP", 20, kTimeA);
  store(parts, "OLD", 3, 30 * kHour);
  record("OLD", "OLD.P03");
  JoinedFile joined{host_.unixTime() - 31 * kHour, "OLD.ZIP", 3000, kTimeA};
  writeFile(dir_.at("store/JOINED.JNL"), formatJoinedFile(joined));
  const std::string date = calendarDate(joined.when);
  EXPECT_EQ(run({"storage"}), kExitSound) << errors_;
  EXPECT_NE(out_.find("  waits: a late copy of old.zip, joined " + date + "\n"),
            std::string::npos)
      << out_;
  EXPECT_EQ(out_.find("other:"), std::string::npos) << out_;
  EXPECT_EQ(run({"remind", "--after", "0"}), kExitSound) << errors_;
  EXPECT_EQ(out_, "OLD: passed over: a late copy of old.zip, joined " + date +
                      "\n"
                      "kolvexctl remind: 0 reminded, 0 for the sysop, 1 passed "
                      "over\n");
  EXPECT_EQ(run({"clean", "--older-than", "30", "--late-copies", "2"}),
            kExitSound)
      << errors_;
  EXPECT_EQ(listNames(dir_.at("store")), "JOINED.JNL OLD.P03 OLD.UPL");
  EXPECT_EQ(run({"clean", "--older-than", "30"}), kExitSound) << errors_;
  EXPECT_NE(out_.find("kolvexctl clean: 1 late copy of files joined already, "
                      "older than 1 day\n"),
            std::string::npos)
      << out_;
  EXPECT_EQ(listNames(dir_.at("store")), "JOINED.JNL");
}

// Mail duplicates corrections too: an answer to a reminder that comes a
// second time, after the join, is stored alone, without a part header. Its
// correction line names the joined file, so it is the same late copy.
TEST_F(RemindTest, ALateCopyOfACorrectionOfAJoinedFile) {
  const PartBuilder parts(randomBytes(3000, 3), "OLD.ZIP", 20, kTimeA);
  put("OLD.COR", parts.correctionText({{2, 0}, {2, 1}}), 30 * kHour);
  record("OLD", "OLD.COR");
  JoinedFile joined{host_.unixTime() - 31 * kHour, "OLD.ZIP", 3000, kTimeA};
  writeFile(dir_.at("store/JOINED.JNL"), formatJoinedFile(joined));
  const std::string date = calendarDate(joined.when);
  EXPECT_EQ(run({"storage"}), kExitSound) << errors_;
  EXPECT_NE(out_.find("  waits: a late copy of old.zip, joined " + date + "\n"),
            std::string::npos)
      << out_;
  EXPECT_EQ(run({"remind", "--after", "0"}), kExitSound) << errors_;
  EXPECT_EQ(out_.substr(0, out_.find('\n')),
            "OLD: passed over: a late copy of old.zip, joined " + date);
  EXPECT_EQ(run({"clean", "--older-than", "30"}), kExitSound) << errors_;
  EXPECT_EQ(listNames(dir_.at("store")), "JOINED.JNL");

  // A correction of another version of that name is no copy of it.
  put("OLD.COR", parts.correctionText({{2, 0}}), 30 * kHour);
  const JoinedFile older{joined.when, "OLD.ZIP", 3000, kTimeA + 2};
  writeFile(dir_.at("store/JOINED.JNL"), formatJoinedFile(older));
  EXPECT_EQ(run({"storage"}), kExitSound) << errors_;
  EXPECT_EQ(out_.find("late copy"), std::string::npos) << out_;
}

TEST_F(RemindTest, WrongCommandLines) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"remind", "--after", "x"},
        std::vector<std::string>{"remind", "--times", "-1"},
        std::vector<std::string>{"remind", "--older-than", "3"}}) {
    EXPECT_EQ(run(arguments), kExitUsage) << arguments[1];
    EXPECT_EQ(out_, "");
  }
}

}  // namespace
}  // namespace kolvex::ctl
