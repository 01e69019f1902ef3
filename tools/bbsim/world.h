// A world of BBSs and Kolvex servers in a temporary directory, and the BBS
// loop that moves their messages: it hands each message to the server or
// mailbox it is addressed to, starts kolvex for it, imports the spool files
// the servers write and starts quendel after every import, round after
// round, until nothing is left to send.
#ifndef BBSIM_WORLD_H_
#define BBSIM_WORLD_H_

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/bbsim/damage.h"
#include "tools/bbsim/files.h"
#include "tools/bbsim/message.h"
#include "tools/bbsim/process.h"

namespace bbsim {

// A user line of kolvex.cfg. `directory` is relative to the server's
// directory ("users/user1"); bbsim creates it.
struct UserLine {
  std::string call;
  std::string keyLetters;
  std::string directory;
};

// What a server's kolvex.cfg says, line by line.
struct ServerSettings {
  std::string name = "KOLVEX";  // the name kolvex is started under
  std::string bbs;              // its own BBS call
  int messagesPerSpool = 0;
  long partSize = 9424;
  long minPartSize = 4092;
  int queueLimit = 255;
  std::string sysopCall = "SYSOP";
  std::vector<UserLine> users;
};

// A server in its directory. Its paths, relative to that directory, are
// the ones kolvex.cfg and QUENDEL.CFG name.
struct Server {
  ServerSettings settings;
  std::string directory;  // host path
  std::string filesDirectory() const { return directory + "/files"; }
  std::string storageDirectory() const { return directory + "/store"; }
  std::string spoolDirectory() const { return directory + "/spool"; }
  std::string spoolFile() const { return directory + "/spool/MAIL.IMP"; }
  std::string lockFile() const { return directory + "/spool/MAIL.LCK"; }
  // The log of its runs and of quendel's: bbsim names it in KOLVEX_LOG.
  std::string logFile() const { return directory + "/kolvex.log"; }
  std::string address() const;  // "KOLVEX@BBSA"
};

struct WorldOptions {
  std::string kolvexPath;
  std::string quendelPath;
  std::string kolvexctlPath;  // for the sysop's timer; empty: none
  uint64_t seed = 1;
  int maxRounds = 40;
  int timeoutSeconds = 60;
  std::ostream* transcript = nullptr;  // none: the loop runs quietly
  bool keepDirectory = false;          // leave the world on disk
  bool crlfMessageFiles = false;       // message files with CR LF line ends
};

// One message on its way, as the history keeps it.
struct Delivery {
  int round = 0;
  std::string fromBbs;      // the BBS whose queue it left
  ImportMessage original;   // as it was posted or read from a spool file
  ImportMessage delivered;  // as it arrived (damaged, R: line added)
  bool lost = false;        // damage lost the whole message
  std::string damage;       // what damage did, empty when none
  const Server* server = nullptr;  // the server it went to, or none
  std::string mailbox;             // else the mailbox, "USER1@BBSA"
  ProcessResult run;               // kolvex's run for it
  std::vector<ImportMessage> answers;  // what that run wrote
};

struct LoopSummary {
  int rounds = 0;
  bool finished = false;  // ended because nothing was left to send
  int kolvexRuns = 0;
  std::vector<std::string> problems;  // failed runs, broken spool contents
};

class World {
 public:
  explicit World(WorldOptions options);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Makes the world's directory. Returns false with *error set on failure.
  [[nodiscard]] bool create(std::string* error);
  const std::string& root() const { return root_; }

  // Makes a server's directory with its kolvex.cfg, QUENDEL.CFG and
  // folders. Returns none with *error set on failure.
  Server* addServer(const ServerSettings& settings, std::string* error);
  // The server of that name at that BBS (the BBS's call part), matched
  // without regard to case; none when there is none.
  const Server* findServer(std::string_view name, std::string_view bbs) const;

  // Writes a file below a server's directory ("files/SAMPLE.BIN") with the
  // given time stamp.
  [[nodiscard]] bool putFile(const Server& server, std::string_view relative,
                             std::string_view bytes, const DosTime& time);

  // A user's message that enters the BBS `fromBbs`, to be delivered in the
  // next round.
  void post(const ImportMessage& message, std::string_view fromBbs);
  void addDamage(const DamageRule& rule);

  // Runs the loop until no message is waiting and no server has a spool or
  // overflow file left, or `maxRounds` rounds have passed.
  LoopSummary run();

  // The sysop's daily timer after `hours` hours: every file in the servers'
  // storage directories grows that much older (their times move back), as
  // if the hours had passed, and then `kolvexctl remind` runs at each
  // server with `arguments` added, under the run lock as the timer runs it.
  // What it writes into a spool file goes out in the next run(). Returns
  // false when a run of kolvexctl failed.
  bool runTimer(int hours, const std::vector<std::string>& arguments = {});

  const std::vector<Delivery>& history() const { return history_; }
  // The messages in a user's mailbox, oldest first.
  std::vector<ImportMessage> mailbox(std::string_view call,
                                     std::string_view bbs) const;

 private:
  struct Pending {
    std::string fromBbs;
    std::string origin;  // the user or server that sent it, for the transcript
    ImportMessage message;
  };

  void deliver(const Pending& pending, int round);
  void deliverToServer(const Server& server, Delivery* delivery);
  void deliverToMailbox(const std::string& folder, Delivery* delivery);
  // The folder of a user's mailbox: mail/<BBS call>/<call>.
  std::string mailboxFolder(std::string_view call, std::string_view bbs) const;
  void importSpool(const Server& server);
  bool importUnderLock(const Server& server);
  void runQuendel(const Server& server);
  void ageStorage(const Server& server, int hours);
  // The lines the server's log file gained since the last look, each as
  // "<program>: <line>".
  std::vector<std::string> newLogLines(const Server& server);
  bool damageInTransit(ImportMessage* message, std::string* description);
  bool anythingToSend() const;
  void problem(const std::string& text);

  WorldOptions options_;
  std::unique_ptr<std::ostream> quiet_;
  std::ostream* out_;
  std::string root_;
  std::vector<std::unique_ptr<Server>> servers_;
  std::vector<Pending> pending_;
  std::vector<DamageRule> damage_;
  std::vector<int> damageUsed_;
  Random random_;
  std::vector<Delivery> history_;
  std::map<const Server*, size_t> logRead_;  // bytes of each log file shown
  LoopSummary summary_;
  long long clock_ = 0;
  int messageNumber_ = 0;  // of the R: lines
  int messageFiles_ = 0;   // message files written, over every run()
};

// The message a user writes: "SP <to> @ <bbs> < <from>", a title, a body.
ImportMessage userMessage(std::string_view from, std::string_view to,
                          std::string_view toBbs, std::string_view title,
                          std::vector<std::string> body);

}  // namespace bbsim

#endif  // BBSIM_WORLD_H_
