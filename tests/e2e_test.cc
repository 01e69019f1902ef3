// End-to-end scenarios: the built kolvex and quendel, run as the BBS runs
// them, on temporary worlds of two BBSs. Server A at BBSA holds the files;
// server B at BBSB receives them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <system_error>

#include "server/upload_record.h"
#include "tests/two_bbs_world.h"
#include "tools/bbsim/challenge.h"
#include "tools/bbsim/demo_world.h"
#include "tools/bbsim/transcript.h"
#include "tools/bbsim/world.h"

namespace bbsim {
namespace {

// The demo on the programs this build made.
DemoOptions demoOptions() {
  DemoOptions options;
  options.kolvexPath = BBSIM_KOLVEX;
  options.quendelPath = BBSIM_QUENDEL;
  options.kolvexctlPath = BBSIM_KOLVEXCTL;
  return options;
}

// How often `needle` starts in `text`, overlaps included.
size_t countOf(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

class EndToEnd : public TwoBbsWorld {
 protected:
  void putSample(const std::string& relative, size_t size) {
    ASSERT_TRUE(world_->putFile(*a_, relative, sampleBytes(size, 5),
                                kSampleTime));
  }

  // USER1 at BBSA asks A to send files/<name> to B.
  void askAToSendToB(const std::string& name) {
    world_->post(userMessage("USER1", "KOLVEX", "BBSA", name,
                             {"7PFrom: KOLVEX@BBSB", "Destination: " + name}),
                 "BBSA");
  }

  // SAMPLE.BIN goes from A to B, and its part 2 is lost on the way.
  void sendLosingPartTwo() {
    makeWorld();
    putSample("files/SAMPLE.BIN", kSampleSize);
    askAToSendToB("SAMPLE.BIN");
    world_->addDamage(DamageRule{DamageKind::kDropPart, ".P02", 1, 1});
    runQuietly();
  }

  // With a small part size at A, SAMPLE.BIN goes to B losing so many lines
  // that the correction is split into SAMPLE.COR and continuations.
  void sendWithSplitCorrection() {
    settingsA_.partSize = 2000;
    settingsA_.minPartSize = 1000;
    makeWorld();
    putSample("files/SAMPLE.BIN", 10000);
    askAToSendToB("SAMPLE.BIN");
    world_->addDamage(DamageRule{DamageKind::kDropLines, "", 8, 3});
    runQuietly();
  }

  // A has a newer SAMPLE.BIN of the same size, and sends it to B.
  void sendNewerOfTheSameSize(size_t size) {
    ASSERT_TRUE(world_->putFile(*a_, "files/SAMPLE.BIN", sampleBytes(size, 6),
                                DosTime{2025, 1, 2, 3, 4, 6}));
    askAToSendToB("SAMPLE.BIN");
  }

  FileComparison arrivedAtB(const std::string& name) {
    return compareFiles(a_->filesDirectory() + "/" + name,
                        b_->filesDirectory(), name);
  }

  // How many delivered messages have a title that contains `part`,
  // without regard to case.
  int delivered(const std::string& part) const {
    int count = 0;
    for (const Delivery& d : world_->history()) {
      if (!d.lost && contains(upperCase(d.delivered.title), upperCase(part))) {
        ++count;
      }
    }
    return count;
  }

  // The stored messages at B; the server's records beside them (who sent
  // an upload, the files joined) are left out.
  std::string storageAtB() const {
    std::string names;
    for (const auto& [name, size] : listFiles(b_->storageDirectory())) {
      if (kolvex::isUploadRecordName(name)) continue;
      names += (names.empty() ? "" : " ") + name;
    }
    return names;
  }

  std::string mailText(const std::string& call, const std::string& bbs) {
    std::string text;
    for (const ImportMessage& m : world_->mailbox(call, bbs)) {
      text += formatImport(m);
    }
    return text;
  }

};

// The road from A to B, clean and through every kind of damage. One
// damaged character in a line is repaired while B joins, without a report;
// lost lines are reported to A, corrected and joined. A BBS that writes
// its message files with CR LF line ends changes nothing.
TEST_F(EndToEnd, TheFileArrivesWholeWhateverHappensToItsLines) {
  struct Case {
    const char* name;
    std::vector<DamageRule> damage;
    bool crlf;
    int reports;
    std::vector<std::string> reported;  // what the error report lists
  } cases[] = {
      {"clean", {}, false, 0, {}},
      {"changed", {{DamageKind::kChangeChar, "", 3, 4}}, false, 0, {}},
      {"lost", {{DamageKind::kLoseChar, "", 3, 4}}, false, 0, {}},
      {"added", {{DamageKind::kAddChar, "", 3, 4}}, false, 0, {}},
      {"dropped",
       {{DamageKind::kDropLines, ".P02", 3, 1},
        {DamageKind::kDropLines, ".P04", 1, 1}},
       false,
       1,
       {"part 02 lines", "part 04 lines"}},
      {"CR LF",
       {{DamageKind::kDropLines, ".P01", 2, 1},
        {DamageKind::kLoseChar, ".P03", 2, 1}},
       true,
       1,
       {"part 01 lines"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    transcript_.str("");
    crlf_ = c.crlf;
    makeWorld();
    putSample("files/SAMPLE.BIN", kSampleSize);
    askAToSendToB("SAMPLE.BIN");
    for (const DamageRule& rule : c.damage) world_->addDamage(rule);
    runQuietly();
    FileComparison arrived = arrivedAtB("SAMPLE.BIN");
    EXPECT_TRUE(arrived.same) << arrived.text;
    EXPECT_EQ(delivered("SAMPLE.P0"), 4);
    EXPECT_EQ(delivered(".ERR"), c.reports);
    EXPECT_EQ(delivered(".COR"), c.reports);
    EXPECT_EQ(storageAtB(), "");
    for (const Delivery& d : world_->history()) {
      // The parts name A as their sender, and B's report goes there.
      if (d.server == b_) {
        EXPECT_TRUE(contains(formatImport(d.delivered), "7PFrom: KOLVEX@BBSA"));
      }
      if (!contains(upperCase(d.delivered.title), ".ERR")) continue;
      EXPECT_EQ(d.server, a_);
      for (const std::string& part : c.reported) {
        EXPECT_TRUE(contains(summarize(d.delivered), part)) << part;
      }
    }
  }
}

// A lost part message leaves B waiting: checkComplete finds it missing and
// nobody is told. Asking A again sends every part once more; the join
// completes with the copy of the lost part, and the copies of the parts
// after it, arriving after the join, wait in B's storage as a new upload.
TEST_F(EndToEnd, ALostPartWaitsUntilTheFileIsAskedForAgain) {
  sendLosingPartTwo();
  EXPECT_FALSE(arrivedAtB("SAMPLE.BIN").same);
  EXPECT_EQ(storageAtB(), "SAMPLE.P01 SAMPLE.P03 SAMPLE.P04");
  EXPECT_EQ(delivered(".ERR"), 0);

  askAToSendToB("SAMPLE.BIN");
  runQuietly();
  FileComparison arrived = arrivedAtB("SAMPLE.BIN");
  EXPECT_TRUE(arrived.same) << arrived.text;
  EXPECT_EQ(storageAtB(), "SAMPLE.P03 SAMPLE.P04");
}

// The same loss mended by sending the lost part alone again, as the BBS
// that lost it forwards its copy once more: the join completes cleanly.
TEST_F(EndToEnd, ALostPartSentAgainCompletesTheJoin) {
  sendLosingPartTwo();
  const Delivery* lost = nullptr;
  for (const Delivery& d : world_->history()) {
    if (d.lost) lost = &d;
  }
  ASSERT_NE(lost, nullptr);
  ImportMessage again = lost->original;
  world_->post(again, "BBSA");
  runQuietly();
  FileComparison arrived = arrivedAtB("SAMPLE.BIN");
  EXPECT_TRUE(arrived.same) << arrived.text;
  EXPECT_EQ(storageAtB(), "");
}

// With a small part size at A, a correction for many lost lines is split
// into SAMPLE.COR and continuation messages sample.c01 ...
TEST_F(EndToEnd, ALargeCorrectionIsSplitIntoContinuations) {
  sendWithSplitCorrection();
  FileComparison arrived = arrivedAtB("SAMPLE.BIN");
  EXPECT_TRUE(arrived.same) << arrived.text;
  // The continuations keep the directory of the first title.
  EXPECT_GE(delivered("7+ File: \\SAMPLE.COR"), 1);
  EXPECT_GE(delivered("7+ File: \\sample.c01"), 1);
}

// After a file was asked for again, the copies of the parts that came
// after the join wait in B's storage (see above). A newer file of the same
// name and size, sent cleanly, is then joined from its own first parts and
// those old ones unless B tells them apart by their time stamps: the join
// stops until the newer parts have replaced the old ones.
TEST_F(EndToEnd, StalePartsAreNeverJoinedWithANewerFile) {
  sendLosingPartTwo();
  askAToSendToB("SAMPLE.BIN");
  runQuietly();
  ASSERT_EQ(storageAtB(), "SAMPLE.P03 SAMPLE.P04");
  sendNewerOfTheSameSize(kSampleSize);
  runQuietly();
  FileComparison arrived = arrivedAtB("SAMPLE.BIN");
  EXPECT_TRUE(arrived.same) << arrived.text;
}

// A split correction makes B join after SAMPLE.COR, before its
// continuations arrive; that join sends a second error report, and the
// second correction arrives after the file is complete and stays in B's
// storage. When a new file of the same name and size comes later, B
// applies that stale correction to the new parts before the join and fills
// lines lost on the way with the old file's lines, unless B tells the
// correction's time stamp from the parts': the stale correction is passed
// over and the lines lost are asked for again.
TEST_F(EndToEnd, AStaleCorrectionIsNeverAppliedToANewerFile) {
  sendWithSplitCorrection();
  ASSERT_TRUE(contains(storageAtB(), "SAMPLE.COR"));
  sendNewerOfTheSameSize(10000);
  world_->addDamage(DamageRule{DamageKind::kDropLines, ".P02", 26, 1});
  runQuietly();
  FileComparison arrived = arrivedAtB("SAMPLE.BIN");
  EXPECT_TRUE(arrived.same) << arrived.text;
}

// The error reports that reached A, each as the transcript sums it up.
std::vector<std::string> reportsAtA(const World& world, const Server* a) {
  std::vector<std::string> reports;
  for (const Delivery& d : world.history()) {
    if (!d.lost && d.server == a &&
        contains(upperCase(d.delivered.title), ".ERR")) {
      reports.push_back(summarize(d.delivered));
    }
  }
  return reports;
}

// Parts lost on the way leave B waiting until the sysop's timer asks A for
// them. The first part, a middle one and the last are lost, and lines of
// another; A's answer is split into continuations and a middle one of
// them is lost too, so the next day's reminder asks only for what is
// still missing, and the lines of the two rounds add up: B joins the file
// byte for byte with A's time stamp, and nothing of it stays in storage.
TEST_F(EndToEnd, LostPartsAreAskedForUntilTheFileIsWhole) {
  settingsA_.partSize = 2000;
  settingsA_.minPartSize = 1000;
  makeWorld();
  putSample("files/SAMPLE.BIN", 10000);  // 6 parts of 27 lines
  askAToSendToB("SAMPLE.BIN");
  for (const char* part : {".P01", ".P03", ".P06"}) {
    world_->addDamage(DamageRule{DamageKind::kDropPart, part, 1, 1});
  }
  world_->addDamage(DamageRule{DamageKind::kDropLines, ".P04", 3, 1});
  runQuietly();
  EXPECT_EQ(storageAtB(), "SAMPLE.P02 SAMPLE.P04 SAMPLE.P05");
  EXPECT_EQ(delivered(".ERR"), 0);

  // Within the day nothing is sent; after it, the reminder.
  ASSERT_TRUE(world_->runTimer(5));
  runQuietly();
  EXPECT_EQ(delivered(".ERR"), 0);
  world_->addDamage(DamageRule{DamageKind::kDropMessage, ".c01", 1, 1});
  ASSERT_TRUE(world_->runTimer(20));
  runQuietly();
  ASSERT_EQ(delivered(".ERR"), 1);
  EXPECT_GE(delivered(".c02"), 1);
  EXPECT_FALSE(arrivedAtB("SAMPLE.BIN").same);

  // The next day: only the lines of the lost continuation.
  ASSERT_TRUE(world_->runTimer(25));
  runQuietly();
  const std::vector<std::string> reports = reportsAtA(*world_, a_);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_TRUE(contains(reports[0], "part 01 lines 000 001"));
  for (const char* part : {"part 03 lines", "part 04 lines", "part 06 lines"}) {
    EXPECT_TRUE(contains(reports[0], part)) << reports[0];
    EXPECT_FALSE(contains(reports[1], part)) << reports[1];
  }
  EXPECT_TRUE(contains(reports[1], "part 01 lines")) << reports[1];
  EXPECT_FALSE(contains(reports[1], "part 01 lines 000 ")) << reports[1];
  FileComparison arrived = arrivedAtB("SAMPLE.BIN");
  EXPECT_TRUE(arrived.same) << arrived.text;
  EXPECT_EQ(storageAtB(), "");

  // Nothing is waiting: the timer sends nothing more.
  ASSERT_TRUE(world_->runTimer(25));
  runQuietly();
  EXPECT_EQ(delivered(".ERR"), 2);
}

// All parts came, with lines lost, and the join's error report is lost on
// its way to A: a day later the reminder asks again, and the answer joins.
TEST_F(EndToEnd, ALostErrorReportIsAskedAgain) {
  makeWorld();
  putSample("files/SAMPLE.BIN", kSampleSize);
  askAToSendToB("SAMPLE.BIN");
  world_->addDamage(DamageRule{DamageKind::kDropLines, ".P02", 3, 1});
  world_->addDamage(DamageRule{DamageKind::kDropMessage, ".ERR", 1, 1});
  runQuietly();
  EXPECT_FALSE(arrivedAtB("SAMPLE.BIN").same);
  EXPECT_EQ(delivered(".ERR"), 0);
  ASSERT_TRUE(world_->runTimer(25));
  runQuietly();
  const std::vector<std::string> reports = reportsAtA(*world_, a_);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(contains(reports[0], "part 02 lines")) << reports[0];
  FileComparison arrived = arrivedAtB("SAMPLE.BIN");
  EXPECT_TRUE(arrived.same) << arrived.text;
  EXPECT_EQ(storageAtB(), "");
}

TEST_F(EndToEnd, AFullQueueRefusesRequestsWhileQuendelMovesTheOverflow) {
  settingsA_.messagesPerSpool = 2;
  settingsA_.queueLimit = 3;
  makeWorld();
  putSample("files/SAMPLE.BIN", 4 * 8370 + 100);  // five parts
  // USER2 and USER3 write from BBSB: the replies go back there, as the R:
  // line tells, so they are split over the overflow files. USER4's replies
  // stay at BBSA and are never refused.
  for (const char* user : {"USER2", "USER3"}) {
    world_->post(userMessage(user, "KOLVEX", "BBSA", "SAMPLE.BIN", {kPlease}),
                 "BBSB");
  }
  world_->post(userMessage("USER4", "KOLVEX", "BBSA", "SAMPLE.BIN", {kPlease}),
               "BBSA");
  LoopSummary summary = runQuietly();
  EXPECT_GE(summary.rounds, 4);
  EXPECT_TRUE(contains(transcript_.str(), "answer into MAIL.001"));
  EXPECT_TRUE(contains(transcript_.str(), "answer into MAIL.002"));
  EXPECT_TRUE(contains(transcript_.str(), "queue now: MAIL.IMP MAIL.001"));
  std::vector<std::string> titles;
  for (const ImportMessage& m : world_->mailbox("USER2", "BBSB")) {
    titles.push_back(m.title);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{
                        "7+ File: SAMPLE.P01", "7+ File: SAMPLE.P02",
                        "7+ File: SAMPLE.P03", "7+ File: SAMPLE.P04",
                        "7+ File: SAMPLE.P05"}));
  std::string refused = mailText("USER3", "BBSB");
  EXPECT_TRUE(contains(refused, "Output Queue has been filled up")) << refused;
  EXPECT_TRUE(contains(refused, "An Error when processing your request"));
  EXPECT_EQ(world_->mailbox("USER4", "BBSA").size(), 5u);
}

TEST_F(EndToEnd, AListedUserIsServedFromHisDirectoryWithTheRightAnswer) {
  const std::string keys = "Kx9Qm";
  settingsA_.users.push_back(UserLine{"USER1", keys, "users/user1"});
  makeWorld();
  putSample("users/user1/SECRET.BIN", 3000);
  struct Case {
    std::string passwordLine;
    bool served;
  } cases[] = {
      {"pass: " + challengeAnswer("SECRET.BIN", keys), true},
      {"pass:" + challengeAnswer("SECRET.BIN", keys) + "xyz", true},
      {"pass: zzzzz", false},
      {"pass: " + challengeAnswer("SECRET.BIN", "abcde"), false},
      {"no password at all", false},
  };
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.passwordLine);
    world_->post(userMessage("USER1", "KOLVEX", "BBSA", "SECRET.BIN",
                             {c.passwordLine}),
                 "BBSA");
    runQuietly();
    std::vector<ImportMessage> mail = world_->mailbox("USER1", "BBSA");
    ASSERT_EQ(mail.size(), seen + 1);
    std::string answer = formatImport(mail.back());
    seen = mail.size();
    EXPECT_EQ(contains(answer, " go_7+. 001 of 001 SECRET.BIN"), c.served);
    EXPECT_EQ(contains(answer, "File not found"), !c.served) << answer;
  }
}

// A listed user at B uploads the parts he got from A himself. With the
// right answer on each part the file is decoded into his own directory;
// with a wrong one into B's file directory.
TEST_F(EndToEnd, AListedUsersUploadIsDecodedIntoHisDirectory) {
  const std::string keys = "abcdefg";
  settingsB_.users.push_back(UserLine{"USER1", keys, "users/user1"});
  makeWorld();
  putSample("files/SAMPLE.BIN", 20000);
  world_->post(userMessage("USER1", "KOLVEX", "BBSA", "SAMPLE.BIN", {kPlease}),
               "BBSA");
  runQuietly();
  std::vector<ImportMessage> parts = world_->mailbox("USER1", "BBSA");
  ASSERT_EQ(parts.size(), 3u);
  for (bool right : {false, true}) {
    SCOPED_TRACE(right ? "right answer" : "wrong answer");
    for (ImportMessage part : parts) {
      std::string name = part.title.substr(part.title.find(':') + 2);
      part.recipient = "KOLVEX";
      part.bbs = "BBSB";
      part.sender = "USER1";
      part.body.insert(part.body.begin(),
                       "pass: " + challengeAnswer(name, right ? keys : "xyz"));
      world_->post(part, "BBSA");
    }
    runQuietly();
    std::string directory =
        right ? b_->directory + "/users/user1" : b_->filesDirectory();
    FileComparison arrived = compareFiles(a_->filesDirectory() + "/SAMPLE.BIN",
                                          directory, "SAMPLE.BIN");
    EXPECT_TRUE(arrived.same) << arrived.text;
  }
  EXPECT_EQ(storageAtB(), "");
}

TEST_F(EndToEnd, ErrorRepliesReachTheSender) {
  makeWorld();
  struct Case {
    const char* user;
    const char* bbs;
    const char* title;
    std::vector<std::string> body;
    const char* reply;
  } cases[] = {
      {"USER1", "BBSA", "NOFILE.ZIP", {kPlease}, "File not found"},
      {"USER2", "BBSB", "NOFILE.ZIP", {kPlease}, "File not found"},
      {"USER1", "BBSA", "BROKEN.P01", {"this is no 7PLUS text"},
       "Uploaded file is not a valid 7+ file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    world_->post(userMessage(c.user, "KOLVEX", "BBSA", c.title, c.body), c.bbs);
    runQuietly();
    std::vector<ImportMessage> mail = world_->mailbox(c.user, c.bbs);
    ASSERT_FALSE(mail.empty());
    EXPECT_EQ(mail.back().title, "Kolvex V3.1 Error");
    EXPECT_TRUE(contains(formatImport(mail.back()), c.reply))
        << formatImport(mail.back());
  }
  EXPECT_EQ(listFiles(a_->storageDirectory()).size(), 0u);
}

TEST_F(EndToEnd, TheDemoEndsWithTheSameFileAtB) {
  const DemoOptions options = demoOptions();
  EXPECT_EQ(runDemo(options, transcript_), 0);
  std::string text = transcript_.str();
  // The lost part, the reminder that asks for it and its lines.
  EXPECT_TRUE(contains(text, "damaged on the way: the whole message was lost"));
  EXPECT_TRUE(contains(text, "kolvexctl: done=reminded upload=\"SAMPLE\""));
  EXPECT_TRUE(contains(text, "7PLUS error report for SAMPLE.BIN: part 02 lines"));
  EXPECT_TRUE(contains(text, "; part 04 lines 000 001"));
  EXPECT_TRUE(contains(text, "7PLUS correction for SAMPLE.BIN"));
  EXPECT_TRUE(contains(text, "The file arrived whole, with its time stamp."));
}

// The demo shows the log line of every run, as the sysop would see it.
TEST_F(EndToEnd, TheDemoShowsEveryRunsLogLine) {
  const DemoOptions options = demoOptions();
  ASSERT_EQ(runDemo(options, transcript_), 0);
  const std::string text = transcript_.str();
  for (const char* done : {"request-served", "upload-stored",
                           "correction-written", "joined"}) {
    EXPECT_TRUE(contains(text, std::string("log: KOLVEX: sender=\"")) &&
                contains(text, std::string(" done=") + done + " "))
        << done;
  }
  EXPECT_EQ(countOf(text, "      log: KOLVEX: "),
            countOf(text, ": kolvex exit "));
}

// The world goes when the demo ends (without --keep): its closing lines
// name no path that is gone by then.
TEST_F(EndToEnd, TheDemoClosesNamingOnlyWhatStays) {
  const DemoOptions options = demoOptions();
  ASSERT_EQ(runDemo(options, transcript_), 0);
  const std::string text = transcript_.str();
  const size_t closing = text.rfind("The loop ended");
  ASSERT_NE(closing, std::string::npos) << text;
  std::istringstream words(text.substr(closing));
  std::string word;
  while (words >> word) {
    while (!word.empty() && (word.back() == ':' || word.back() == '.' ||
                             word.back() == ',' || word.back() == ';')) {
      word.pop_back();
    }
    if (!word.starts_with('/')) continue;
    std::error_code error;
    EXPECT_TRUE(std::filesystem::exists(word, error)) << word << " in\n"
                                                      << text.substr(closing);
  }
  EXPECT_TRUE(contains(text, "--keep")) << text.substr(closing);
}

}  // namespace
}  // namespace bbsim
