// The BBS loop of World: rounds of delivery and import.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>

#include "tools/bbsim/spool_lock.h"
#include "tools/bbsim/transcript.h"
#include "tools/bbsim/world.h"

namespace bbsim {

namespace {

// Moves messages between simulated BBSs by running the real programs and reporting what each run
// changed on disk. run() takes the pending messages, deliver() damages and routes each one to a
// server or a mailbox, and importSpool() turns the servers' spool files into the pending messages
// of the next round. The programs are watched from outside: directory sizes are recorded before
// and after a run, and the difference gives its answers and changed files. Pending messages,
// simulated clock, damage counts and log offsets carry over from one run() to the next.
constexpr char kSpoolName[] = "MAIL.IMP";
constexpr size_t kQuotedLines = 12;

using Listing = std::map<std::string, uintmax_t>;

// "+SAMPLE.P01 -SAMPLE.P02 ~SAMPLE.P03": what came, went or changed.
std::string listingChanges(const Listing& before, const Listing& after) {
  // Only sizes are compared, so a file rewritten at its old size does not show. With A at 10 and B
  // at 5 bytes before, and A at 12 and C at 7 after, the result is " ~A +C -B".
  std::string changes;
  for (const auto& [name, size] : after) {
    auto old = before.find(name);
    if (old == before.end()) {
      changes += " +" + name;
    } else if (old->second != size) {
      changes += " ~" + name;
    }
  }
  for (const auto& [name, size] : before) {
    if (after.find(name) == after.end()) changes += " -" + name;
  }
  return changes;
}

// The spool and overflow files of a server: its spool directory without
// the lock file.
Listing queueFiles(const Server& server) {
  Listing files = listFiles(server.spoolDirectory());
  // SpoolLock::take() creates the lock file in this directory; counted in, it would make run()
  // report a drained queue as left over.
  files.erase(kLockName);
  return files;
}

// Spool file first, then the overflow files in the order of their names.
std::vector<std::string> queueOrder(const Listing& listing) {
  std::vector<std::string> names;
  // Digits sort before letters, so the map yields MAIL.001, MAIL.002, MAIL.IMP; the spool file has
  // to be pulled to the front separately.
  if (listing.count(kSpoolName) != 0) names.push_back(kSpoolName);
  for (const auto& [name, size] : listing) {
    if (name != kSpoolName) names.push_back(name);
  }
  return names;
}

std::string queueText(const Listing& listing) {
  std::string text;
  for (const std::string& name : queueOrder(listing)) text += " " + name;
  return text.empty() ? " empty" : text;
}

// Expects bare LF line ends, as formatRequest() writes them; an LF that already follows a CR would
// gain a second CR.
std::string withCrLf(std::string_view text) {
  std::string result;
  for (char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

// What a run can change in a server's directory.
struct Snapshot {
  Listing spool, storage, files;
};

// The file directory's files by name, and those of the users' own
// directories by their path from the server's directory.
Listing servedFiles(const Server& server) {
  Listing files = listFiles(server.filesDirectory());
  for (const UserLine& user : server.settings.users) {
    if (user.directory.empty()) continue;
    for (const auto& [name, size] :
         listFiles(server.directory + "/" + user.directory)) {
      // The directory in the key keeps files of equal name in different directories from
      // overwriting each other in the map.
      files[user.directory + "/" + name] = size;
    }
  }
  return files;
}

Snapshot takeSnapshot(const Server& server) {
  return Snapshot{queueFiles(server),
                  listFiles(server.storageDirectory()), servedFiles(server)};
}

// The messages that a run appended to the spool and overflow files.
std::vector<ImportMessage> readAnswers(const Server& server,
                                       const Listing& before,
                                       const Listing& after,
                                       std::ostream& out) {
  std::vector<ImportMessage> answers;
  for (const std::string& file : queueOrder(after)) {
    auto old = before.find(file);
    // A run appends, so the old size is where its answers start: a MAIL.IMP that grew from 500 to
    // 800 bytes is read from offset 500. A new file is read from 0, and one that did not grow is
    // skipped.
    uintmax_t offset = old != before.end() ? old->second : 0;
    if (after.at(file) <= offset) continue;
    std::optional<std::string> text =
        readWholeFile(server.spoolDirectory() + "/" + file);
    if (!text || text->size() < offset) continue;
    // Problems that splitSpool() notes are not reported here; importUnderLock() reports them when
    // it takes the spool file in.
    for (ImportMessage& answer : splitSpool(text->substr(offset)).messages) {
      out << "      answer into " << file << ": "
          << address(answer.recipient, answer.bbs) << " "
          << describeMessage(answer) << "\n";
      answers.push_back(std::move(answer));
    }
  }
  return answers;
}

// What came and went in the storage and file directories; the time stamp
// of every new or changed file.
void showChanges(const Server& server, const Snapshot& before,
                 const Snapshot& after, std::ostream& out) {
  std::string stored = listingChanges(before.storage, after.storage);
  if (!stored.empty()) out << "      storage:" << stored << "\n";
  std::string files = listingChanges(before.files, after.files);
  if (!files.empty()) out << "      files:" << files << "\n";
  for (const auto& [file, size] : after.files) {
    auto old = before.files.find(file);
    if (old != before.files.end() && old->second == size) continue;
    // A key such as "users/user1/X.BIN" is relative to the server's directory, a bare "X.BIN" to
    // its file directory; the '/' tells them apart.
    bool own = file.find('/') != std::string::npos;
    std::optional<uint32_t> time = fileDosTime(
        (own ? server.directory : server.filesDirectory()) + "/" + file);
    out << "      " << file << ": " << size << " bytes, dated "
        << (time ? formatDosTime(*time) : std::string("?")) << "\n";
  }
}

// A message with 7PLUS text gets its summary line and a plain one its quoted text, because
// summarize() and quoteBody() each return nothing for the other kind.
void quoteLines(std::ostream& out, const ImportMessage& message) {
  std::string summary = summarize(message);
  if (!summary.empty()) out << "      " << summary << "\n";
  for (const std::string& line : quoteBody(message, kQuotedLines)) {
    out << "      | " << line << "\n";
  }
}

}  // namespace

// Each round delivers first and imports afterwards, so an answer imported in round 3 goes out in
// round 4. Files still queued at the end count as problems, while files still in storage are only
// listed.
LoopSummary World::run() {
  summary_ = LoopSummary{};
  for (int round = 1;; ++round) {
    if (!anythingToSend()) {
      summary_.finished = true;
      break;
    }
    // Tested after anythingToSend(), so a world that falls quiet in its last permitted round still
    // counts as finished: with a limit of 40, round 41 gets here only if something is left.
    if (round > options_.maxRounds) {
      problem("stopped after " + std::to_string(options_.maxRounds) +
              " rounds with messages still on their way");
      break;
    }
    summary_.rounds = round;
    *out_ << "-- Round " << round << "\n";
    std::vector<Pending> batch;
    // Emptying pending_ first keeps this round's messages apart from those importSpool() adds
    // below.
    batch.swap(pending_);
    for (const Pending& pending : batch) deliver(pending, round);
    for (const auto& server : servers_) importSpool(*server);
    clock_ += 60;
  }
  for (const auto& server : servers_) {
    // anythingToSend() looks only for the spool file and MAIL.001, so the loop can end with a lone
    // MAIL.003 in a queue; it is reported here.
    Listing left = queueFiles(*server);
    if (!left.empty()) {
      problem("left in the queue of " + server->address() + ":" +
              queueText(left));
    }
  }
  for (const auto& server : servers_) {
    Listing stored = listFiles(server->storageDirectory());
    if (stored.empty()) continue;
    *out_ << "  " << server->address() << " still stores:";
    for (const auto& [name, size] : stored) *out_ << " " << name;
    *out_ << "\n";
  }
  *out_ << "The loop ended after " << summary_.rounds
        << (summary_.rounds == 1 ? " round, " : " rounds, ")
        << summary_.kolvexRuns
        << (summary_.kolvexRuns == 1 ? " run of kolvex" : " runs of kolvex")
        << (summary_.finished ? "; nothing is left to send.\n" : ".\n");
  return summary_;
}

// Queue files count as well as pending messages, so what runTimer() left in a spool file is enough
// to start a round.
bool World::anythingToSend() const {
  if (!pending_.empty()) return true;
  for (const auto& server : servers_) {
    Listing queue = queueFiles(*server);
    if (queue.count(kSpoolName) != 0 || queue.count("MAIL.001") != 0) {
      return true;
    }
  }
  return false;
}

// The target is settled before damage is applied, and the routing line is added after it, so
// damage works on the body as it was sent. A message from BBSA to BBSB.REGION goes to BBSB and
// gets a routing line; one that stays at BBSA gets none. Lost messages enter the history too.
void World::deliver(const Pending& pending, int round) {
  Delivery delivery;
  delivery.round = round;
  delivery.fromBbs = pending.fromBbs;
  delivery.original = pending.message;
  delivery.delivered = pending.message;
  ImportMessage& message = delivery.delivered;
  // A message without a BBS stays at the BBS it is at.
  std::string targetBbs =
      trimBlanks(message.bbs).empty() ? pending.fromBbs : bbsCall(message.bbs);
  delivery.server = findServer(message.recipient, targetBbs);
  if (delivery.server == nullptr) {
    delivery.mailbox = address(upperCase(message.recipient), targetBbs);
  }
  std::string to = delivery.server != nullptr ? delivery.server->address()
                                              : delivery.mailbox;
  *out_ << "  " << pending.origin << " -> " << to
        << ": " << describeMessage(message) << "\n";
  delivery.lost = damageInTransit(&message, &delivery.damage);
  if (!delivery.damage.empty()) {
    *out_ << "    damaged on the way: " << delivery.damage << "\n";
  }
  if (!delivery.lost && targetBbs != pending.fromBbs) {
    message.body.insert(message.body.begin(),
                        routeLine(pending.fromBbs, clock_, ++messageNumber_));
  }
  if (!delivery.lost && delivery.server != nullptr) {
    deliverToServer(*delivery.server, &delivery);
  } else if (!delivery.lost) {
    deliverToMailbox(mailboxFolder(message.recipient, targetBbs), &delivery);
  }
  history_.push_back(std::move(delivery));
}

// Rules apply in order, each to what the earlier ones left of the message. A rule uses up one of
// its `messages` only when it really applied, and the count lasts as long as the world. A dropped
// message ends the search at once, so later rules keep their uses.
bool World::damageInTransit(ImportMessage* message, std::string* description) {
  for (size_t i = 0; i < damage_.size(); ++i) {
    if (damageUsed_[i] >= damage_[i].messages) continue;
    DamageReport report;
    if (!applyDamage(damage_[i], random_, message, &report)) continue;
    ++damageUsed_[i];
    if (!description->empty()) *description += "; ";
    *description += report.description;
    if (report.dropped) return true;
  }
  return false;
}

// The file number runs across all servers: after in/M00001 at one server, the next message is
// in/M00002 even at another. If the file cannot be written, the delivery keeps its default run,
// marked as not started.
void World::deliverToServer(const Server& server, Delivery* delivery) {
  char name[32];
  std::snprintf(name, sizeof name, "in/M%05d", ++messageFiles_);
  ++summary_.kolvexRuns;
  std::string text = formatRequest(delivery->delivered);
  if (options_.crlfMessageFiles) text = withCrLf(text);
  if (!writeWholeFile(server.directory + "/" + name, text)) {
    problem("cannot write " + server.directory + "/" + name);
    return;
  }
  std::string summary = summarize(delivery->delivered);
  if (!summary.empty()) *out_ << "    " << summary << "\n";
  Snapshot before = takeSnapshot(server);
  delivery->run = runProgram(options_.kolvexPath, {server.settings.name, name},
                             server.directory, options_.timeoutSeconds,
                             {"KOLVEX_LOG=" + server.logFile()});
  *out_ << "    " << name << " \"" << text.substr(0, text.find_first_of("\r\n"))
        << "\": kolvex " << describeResult(delivery->run) << "\n";
  if (!delivery->run.started || delivery->run.exitCode != 0) {
    problem("kolvex for " + std::string(name) + " at " + server.address() +
            ": " + describeResult(delivery->run));
  }
  // Standard error repeats the log line of a failed run: show it once.
  const std::vector<std::string> logged = newLogLines(server);
  for (const std::string& line : splitLines(delivery->run.output)) {
    if (std::find(logged.begin(), logged.end(), line) != logged.end()) continue;
    *out_ << "      printed: " << line << "\n";
  }
  for (const std::string& line : logged) *out_ << "      log: " << line << "\n";
  Snapshot after = takeSnapshot(server);
  delivery->answers = readAnswers(server, before.spool, after.spool, *out_);
  if (delivery->answers.empty()) *out_ << "      no answer\n";
  showChanges(server, before, after, *out_);
}

// The file name is the number of files present plus one, so a folder holding two files gets 00003.
// Numbers follow arrival only as long as no file is removed. A failure to create the folder is
// ignored because the write then fails and is reported.
void World::deliverToMailbox(const std::string& folder, Delivery* delivery) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  char name[16];
  std::snprintf(name, sizeof name, "/%05zu", listFiles(folder).size() + 1);
  if (!writeWholeFile(folder + name, formatImport(delivery->delivered))) {
    problem("cannot write the mailbox " + folder);
    return;
  }
  *out_ << "    into the mailbox of " << delivery->mailbox << "\n";
  quoteLines(*out_, delivery->delivered);
}

void World::importSpool(const Server& server) {
  if (importUnderLock(server)) runQuendel(server);
}

// The BBS's import as the sysop guide's hook does it: the lock is held
// around taking in and removing the spool file, and released before
// quendel, which takes it itself, runs.
bool World::importUnderLock(const Server& server) {
  // The destructor releases the lock on every return path, before importSpool() calls
  // runQuendel(). Starting quendel inside this function would make it wait for a lock held here.
  SpoolLock lock;
  std::string error;
  if (!lock.take(server.lockFile(), options_.timeoutSeconds, &error)) {
    problem(error);
    return false;
  }
  std::string path = server.spoolFile();
  Listing before = queueFiles(server);
  // Without a spool file there is nothing to take in, but a waiting MAIL.001 still calls for a
  // quendel run.
  if (before.count(kSpoolName) == 0) return before.count("MAIL.001") != 0;
  std::optional<std::string> text = readWholeFile(path);
  std::error_code removeError;
  std::filesystem::remove(path, removeError);
  // If the file could not be removed, its messages must not be queued: the next round would import
  // them again and send them twice.
  if (!text || removeError) {
    problem("cannot import " + path);
    return false;
  }
  SpoolContents contents = splitSpool(*text);
  *out_ << "  " << server.settings.bbs << " imports " << kSpoolName << " of "
        << server.address() << ": " << contents.messages.size()
        << (contents.messages.size() == 1 ? " message, " : " messages, ")
        << text->size() << " bytes\n";
  for (const std::string& note : contents.problems) {
    problem("in " + server.address() + "'s spool file: " + note);
  }
  for (ImportMessage& message : contents.messages) {
    pending_.push_back(
        Pending{server.settings.bbs, server.address(), std::move(message)});
  }
  return true;
}

void World::runQuendel(const Server& server) {
  Listing before = queueFiles(server);
  ProcessResult result =
      runProgram(options_.quendelPath, {"quendel"}, server.directory,
                 options_.timeoutSeconds, {"KOLVEX_LOG=" + server.logFile()});
  Listing after = queueFiles(server);
  *out_ << "  quendel at " << server.address() << ": " << describeResult(result)
        << "; queue now:" << queueText(after) << "\n";
  // Reading the log right after the run keeps quendel's lines from appearing under the next kolvex
  // run, since both write to the same file.
  for (const std::string& line : newLogLines(server)) {
    *out_ << "    log: " << line << "\n";
  }
  if (!result.started || result.exitCode != 0) {
    problem("quendel at " + server.address() + ": " + describeResult(result));
  }
}

// A failed run is noted and the remaining servers still get theirs. The clock moves once, after
// the last server: 24 hours add 86400 seconds.
bool World::runTimer(int hours, const std::vector<std::string>& arguments) {
  *out_ << "-- " << hours << (hours == 1 ? " hour passes" : " hours pass")
        << "; the sysop's timer runs kolvexctl remind\n";
  bool sound = true;
  for (const auto& server : servers_) {
    // Ageing comes first so that kolvexctl finds the older times. It does not show up as a change,
    // because snapshots hold sizes only.
    ageStorage(*server, hours);
    if (options_.kolvexctlPath.empty()) {
      problem("no kolvexctl to run at " + server->address());
      return false;
    }
    std::vector<std::string> argv = {"kolvexctl", "remind", "--directory",
                                     server->directory};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Snapshot before = takeSnapshot(*server);
    const ProcessResult result = runProgram(
        options_.kolvexctlPath, argv, server->directory,
        options_.timeoutSeconds, {"KOLVEX_LOG=" + server->logFile()});
    *out_ << "  kolvexctl remind at " << server->address() << ": "
          << describeResult(result) << "\n";
    const std::vector<std::string> logged = newLogLines(*server);
    for (const std::string& line : splitLines(result.output)) {
      if (std::find(logged.begin(), logged.end(), line) != logged.end()) {
        continue;
      }
      *out_ << "      printed: " << line << "\n";
    }
    for (const std::string& line : logged) *out_ << "      log: " << line << "\n";
    // The answers are printed but not kept in the history; the messages stay in the spool file
    // until the next run() imports them.
    Snapshot after = takeSnapshot(*server);
    (void)readAnswers(*server, before.spool, after.spool, *out_);
    showChanges(*server, before, after, *out_);
    if (!result.started || result.exitCode != 0) {
      problem("kolvexctl remind at " + server->address() + ": " +
              describeResult(result));
      sound = false;
    }
  }
  clock_ += static_cast<long long>(hours) * 3600;
  return sound;
}

// Repeated calls add up: two of 24 hours leave a file 48 hours older. A missing directory gives an
// empty loop, and a file whose time cannot be read is left as it is.
void World::ageStorage(const Server& server, int hours) {
  const std::filesystem::file_time_type::duration back =
      std::chrono::hours(hours);
  std::error_code ignored;
  for (const auto& entry :
       std::filesystem::directory_iterator(server.storageDirectory(), ignored)) {
    if (!entry.is_regular_file(ignored)) continue;
    const auto time = std::filesystem::last_write_time(entry.path(), ignored);
    if (ignored) continue;
    std::filesystem::last_write_time(entry.path(), time - back, ignored);
  }
}

// Returns each log line once, so a caller that needs the lines twice must keep the result. "T1
// kolvex[42]: done" becomes "kolvex: done"; a line without that shape is passed on whole. `shown`
// refers into logRead_, starting at 0 for a new server, so setting it at the end moves the mark
// for the next call.
std::vector<std::string> World::newLogLines(const Server& server) {
  std::vector<std::string> lines;
  const std::optional<std::string> text = readWholeFile(server.logFile());
  size_t& shown = logRead_[&server];
  if (!text || text->size() <= shown) return lines;
  // Each line is "<time> <program>[<pid>]: <line>"; the time and process id
  // are left out.
  for (const std::string& line : splitLines(text->substr(shown))) {
    const size_t blank = line.find(' ');
    const size_t bracket = line.find('[', blank);
    const size_t colon = line.find("]: ", bracket);
    if (blank == std::string::npos || bracket == std::string::npos ||
        colon == std::string::npos) {
      lines.push_back(line);
      continue;
    }
    lines.push_back(line.substr(blank + 1, bracket - blank - 1) + ": " +
                    line.substr(colon + 3));
  }
  shown = text->size();
  return lines;
}

}  // namespace bbsim
