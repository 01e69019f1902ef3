// The loop with a stand-in server that answers every message, and the real
// quendel: routing, R: lines, spool import, overflow files, the round bound.
#include "tools/bbsim/world.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <sstream>

#include "tools/bbsim/spool_lock.h"

namespace bbsim {
namespace {

class WorldTest : public ::testing::Test {
 protected:
  // options() runs while the fixture is still being built. It may only use members declared before
  // world_, which here is transcript_.
  WorldTest() : world_(options()) {}
  // The transcript goes to standard output only after a failure, so passing tests stay quiet.
  void TearDown() override {
    if (HasFailure()) std::cout << transcript_.str();
  }

  // The bound of 8 rounds is also what MessagesThatNeverStopEndAtTheRoundBound expects, so the two
  // have to change together.
  WorldOptions options() {
    WorldOptions o;
    o.kolvexPath = BBSIM_ECHO_SERVER;
    o.quendelPath = BBSIM_QUENDEL;
    o.transcript = &transcript_;
    o.maxRounds = 8;
    o.timeoutSeconds = 20;
    return o;
  }

  // Makes the world on first use and then a server in it. The checks are EXPECT and not ASSERT
  // because ASSERT cannot be used in a function that returns a value; after a failure the caller
  // gets a null pointer.
  Server* addServer(const std::string& name, const std::string& bbs,
                    int messagesPerSpool = 0) {
    if (!created_) {
      std::string error;
      EXPECT_TRUE(world_.create(&error)) << error;
      created_ = true;
    }
    ServerSettings settings;
    settings.name = name;
    settings.bbs = bbs;
    settings.messagesPerSpool = messagesPerSpool;
    std::string error;
    Server* server = world_.addServer(settings, &error);
    EXPECT_NE(server, nullptr) << error;
    return server;
  }

  // Titles come in mailbox order, oldest first, so comparing the whole vector checks the order of
  // arrival as well as the contents.
  std::vector<std::string> mailboxTitles(const std::string& call,
                                         const std::string& bbs) {
    std::vector<std::string> titles;
    for (const ImportMessage& m : world_.mailbox(call, bbs)) {
      titles.push_back(m.title);
    }
    return titles;
  }

  // Has to stay above world_: members are built in this order and destroyed in reverse, so the
  // stream exists for as long as the world holds a pointer to it.
  std::ostringstream transcript_;
  World world_;
  bool created_ = false;
};

TEST_F(WorldTest, AnswersComeBackToTheUsersMailbox) {
  addServer("ECHO", "BBSA");
  // The address is in lower case on purpose: it must still find ECHO at BBSA, while the request
  // file checked below keeps the spelling the user wrote.
  world_.post(userMessage("USER1", "echo", "bbsa", "ECHO 2", {}), "BBSA");
  LoopSummary summary = world_.run();
  EXPECT_TRUE(summary.finished) << transcript_.str();
  EXPECT_TRUE(summary.problems.empty()) << transcript_.str();
  EXPECT_EQ(summary.kolvexRuns, 1);
  EXPECT_EQ(mailboxTitles("USER1", "BBSA"),
            (std::vector<std::string>{"REPLY 1 OF 2", "REPLY 2 OF 2"}));
  // The request file as the server saw it: the BBS's header line shape.
  ASSERT_EQ(world_.history().size(), 3u);
  // Entry 0 is the request; the two replies to USER1 make up the rest of the three.
  EXPECT_EQ(formatRequest(world_.history()[0].delivered),
            "SP echo @ bbsa < USER1\nECHO 2\n");
  EXPECT_EQ(world_.history()[0].answers.size(), 2u);
  EXPECT_NE(transcript_.str().find("USER1@BBSA -> ECHO@BBSA"),
            std::string::npos);
}

TEST_F(WorldTest, MessagesBetweenBbssGetTheSendingBbssRouteLine) {
  addServer("ECHO", "BBSA");
  // BBSA.REGION must reach the server at BBSA, since only the call part counts. The message enters
  // at BBSB, so it crosses from one BBS to another.
  world_.post(userMessage("USER2", "ECHO", "BBSA.REGION", "ECHO 1",
                          {"REPLY-TO: USER2@BBSB"}),
              "BBSB");
  LoopSummary summary = world_.run();
  EXPECT_TRUE(summary.finished) << transcript_.str();
  const Delivery& request = world_.history()[0];
  // A null server would mean that the message had landed in a mailbox called ECHO.
  ASSERT_NE(request.server, nullptr);
  EXPECT_EQ(request.delivered.body[0].substr(0, 2), "R:");
  EXPECT_NE(request.delivered.body[0].find(" @:BBSB #"), std::string::npos);
  EXPECT_EQ(request.delivered.body[1], "REPLY-TO: USER2@BBSB");
  std::vector<ImportMessage> mail = world_.mailbox("USER2", "BBSB");
  ASSERT_EQ(mail.size(), 1u);
  // The answer crosses the other way, so this time the R: line carries BBSA, the BBS that sent it.
  EXPECT_NE(mail[0].body[0].find(" @:BBSA #"), std::string::npos);
  // Within one BBS no route line is added.
  world_.post(userMessage("USER1", "ECHO", "BBSA", "ECHO 1", {}), "BBSA");
  (void)world_.run();
  EXPECT_EQ(world_.history().back().delivered.body,
            (std::vector<std::string>{"hello"}));
}

TEST_F(WorldTest, OverflowFilesComeOneImportAtATimeThroughQuendel) {
  // With 2 messages per spool file, five answers split into 2 in MAIL.IMP, 2 in MAIL.001 and 1 in
  // MAIL.002.
  Server* server = addServer("ECHO", "BBSA", 2);
  world_.post(userMessage("USER1", "ECHO", "BBSA", "ECHO 5", {}), "BBSA");
  LoopSummary summary = world_.run();
  EXPECT_TRUE(summary.finished) << transcript_.str();
  EXPECT_TRUE(summary.problems.empty()) << transcript_.str();
  // Round 1 imports MAIL.IMP; quendel moves MAIL.001 and MAIL.002 up, so
  // rounds 2 and 3 import the rest; round 4 delivers the last one.
  EXPECT_EQ(summary.rounds, 4);
  // The replies must keep their order although they came through three files.
  EXPECT_EQ(mailboxTitles("USER1", "BBSA"),
            (std::vector<std::string>{"REPLY 1 OF 5", "REPLY 2 OF 5",
                                      "REPLY 3 OF 5", "REPLY 4 OF 5",
                                      "REPLY 5 OF 5"}));
  EXPECT_NE(transcript_.str().find("queue now: MAIL.IMP MAIL.001"),
            std::string::npos)
      << transcript_.str();
  // bbsim names the server's log file in KOLVEX_LOG: quendel's moves show.
  EXPECT_NE(transcript_.str().find("    log: quendel: done=moved from=\"" +
                                   server->spoolDirectory() + "/MAIL.001\""),
            std::string::npos)
      << transcript_.str();
  // Only the importer's empty lock file stays.
  EXPECT_EQ(listFiles(server->spoolDirectory()),
            (std::map<std::string, uintmax_t>{{kLockName, 0}}));
}

// The import takes the spool lock: while another program holds it, the
// spool file stays where it is.
TEST_F(WorldTest, TheImportWaitsForTheSpoolLock) {
  // This test needs its own world: the fixture's would wait up to 20 seconds for the lock. One
  // round is enough to reach the import.
  WorldOptions o = options();
  o.timeoutSeconds = 1;
  o.maxRounds = 1;
  World world(o);
  std::string error;
  ASSERT_TRUE(world.create(&error)) << error;
  ServerSettings settings;
  settings.name = "ECHO";
  settings.bbs = "BBSA";
  const Server* server = world.addServer(settings, &error);
  ASSERT_NE(server, nullptr) << error;
  SpoolLock held;
  // The lock file lies in the spool folder, so the server must be added first. `held` stays in
  // scope over run(), which keeps the lock taken during the import.
  ASSERT_TRUE(held.take(server->lockFile(), 0, &error)) << error;
  world.post(userMessage("USER1", "ECHO", "BBSA", "ECHO 1", {}), "BBSA");
  const LoopSummary summary = world.run();
  ASSERT_FALSE(summary.problems.empty());
  EXPECT_EQ(summary.problems[0], "cannot lock " + server->lockFile() +
                                     ": held for more than 1 s");
  // The answer was written but not imported: it is still in the spool file, and the mailbox is
  // empty.
  EXPECT_TRUE(fileExists(server->spoolFile()));
  EXPECT_TRUE(world.mailbox("USER1", "BBSA").empty());
}

TEST_F(WorldTest, MessagesThatNeverStopEndAtTheRoundBound) {
  addServer("PINGER", "BBSA");
  addServer("PONGER", "BBSB");
  // REPLY-TO names the other server instead of USER1, so PINGER's answer goes to PONGER and the
  // two keep answering each other.
  world_.post(userMessage("USER1", "PINGER", "BBSA", "PING",
                          {"REPLY-TO: PONGER@BBSB"}),
              "BBSA");
  LoopSummary summary = world_.run();
  EXPECT_FALSE(summary.finished);
  EXPECT_EQ(summary.rounds, 8);
  ASSERT_FALSE(summary.problems.empty());
  EXPECT_NE(summary.problems[0].find("stopped after 8 rounds"),
            std::string::npos);
}

TEST_F(WorldTest, UnknownRecipientsAreUsers) {
  addServer("ECHO", "BBSA");
  // Another server name at the same BBS, and the right name at another
  // BBS, are users with mailboxes.
  world_.post(userMessage("USER1", "KOLVEX", "BBSA", "ECHO 1", {}), "BBSA");
  // No server was added at BBSC at all, so a mailbox does not depend on its BBS having one.
  world_.post(userMessage("USER1", "ECHO", "BBSC", "ECHO 1", {}), "BBSA");
  LoopSummary summary = world_.run();
  EXPECT_TRUE(summary.finished);
  EXPECT_EQ(summary.kolvexRuns, 0);
  EXPECT_EQ(mailboxTitles("KOLVEX", "BBSA").size(), 1u);
  EXPECT_EQ(mailboxTitles("ECHO", "BBSC").size(), 1u);
}

TEST_F(WorldTest, ServersNeedANameAndABbs) {
  addServer("ECHO", "BBSA");
  std::string error;
  ServerSettings dotted;
  dotted.name = "KOLVEX.EXE";
  dotted.bbs = "BBSB";
  // BBSB has no server yet, so the refusal can only come from the dot in the name.
  EXPECT_EQ(world_.addServer(dotted, &error), nullptr);
  ServerSettings twice;
  // This differs from the first server only in case. findServer() ignores case and could not tell
  // the two apart.
  twice.name = "echo";
  twice.bbs = "bbsa";
  EXPECT_EQ(world_.addServer(twice, &error), nullptr);
  EXPECT_NE(error.find("two servers"), std::string::npos);
  EXPECT_EQ(world_.root().find('.'), std::string::npos);
}

TEST(RunProgram, TellsWhenAProgramCannotStart) {
  ProcessResult result =
      runProgram("/nonexistent/kolvex", {"kolvex", "x"}, "/", 5);
  EXPECT_FALSE(result.started);
  EXPECT_NE(describeResult(result).find("not started"), std::string::npos);
}

}  // namespace
}  // namespace bbsim
