// Overlapping runs on the real programs: 30 requests and 80 part uploads
// of 20 files, started at the same moment in one server directory, with
// Quendel moving a queue of small spool files between them and an importer
// that takes the lock as the sysop guide's hook does. Afterwards the
// imported messages are exactly those that the same messages give one
// after another: each whole and each once. Every upload is joined byte for
// byte with its time stamp, and no part and no work file is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/upload_record.h"
#include "testing/test_util.h"
#include "tools/bbsim/files.h"
#include "tools/bbsim/message.h"
#include "tools/bbsim/process.h"
#include "tools/bbsim/spool_lock.h"

namespace bbsim {
namespace {

namespace fs = std::filesystem;
using kolvex::testing::TempDir;
using Clock = std::chrono::steady_clock;

constexpr int kRequests = 30;
constexpr size_t kRequestSize = 200'000;  // 24 parts each
constexpr int kUploadFiles = 20;
constexpr size_t kUploadSize = 30'000;  // 4 parts each
constexpr int kPartsPerUpload = 4;
constexpr int kTimeoutSeconds = 300;  // generous: flock is not fair

// Five messages to a spool file, then overflow files; no queue limit, so
// that every request is served however long the queue grows.
constexpr char kServerSettings[] =
    "5\n9424\n4092\nspool\\MAIL.IMP\nfiles\\\nSERVB\nstore\\\n0\nSYSOP\n";
// The same, everything into the one spool file: for the runs one after
// another and for the sender of the uploads.
constexpr char kOneSpoolSettings[] =
    "0\n9424\n4092\nspool\\MAIL.IMP\nfiles\\\nSERVB\nstore\\\n0\nSYSOP\n";

void makeServer(const std::string& directory, const char* settings) {
  for (const char* sub : {"files", "store", "spool", "msg"}) {
    fs::create_directories(directory + "/" + sub);
  }
  ASSERT_TRUE(writeWholeFile(directory + "/kolvex.cfg", settings));
  ASSERT_TRUE(writeWholeFile(directory + "/QUENDEL.CFG", "spool\\MAIL.IMP\n"));
}

DosTime sampleTime(int n) { return DosTime{2024, 5, 17, 12, n, 2 * n}; }

std::string twoDigits(int n) {
  return std::string(n < 10 ? "0" : "") + std::to_string(n);
}
std::string requestName(int n) { return "REQ" + twoDigits(n) + ".BIN"; }
std::string uploadName(int n) { return "UP" + twoDigits(n) + ".BIN"; }

void putRequestFiles(const std::string& directory) {
  for (int n = 0; n < kRequests; ++n) {
    const std::string path = directory + "/files/" + requestName(n);
    ASSERT_TRUE(writeWholeFile(path, sampleBytes(kRequestSize, 100 + n)));
    ASSERT_TRUE(setFileTime(path, sampleTime(n)));
  }
}

// A request from a user at another BBS, so that its parts are split over
// the spool and overflow files.
std::string requestMessage(int n) {
  return "SP KOLVEX @ SERVB < USER" + std::to_string(n) + "\n" +
         requestName(n) + " @ BBSX\n\n";
}

ProcessResult runKolvex(const std::string& directory,
                        const std::string& message) {
  return runProgram(BBSIM_KOLVEX, {"kolvex", message}, directory,
                    kTimeoutSeconds);
}

// The messages of a spool file in the import format, sorted.
std::vector<std::string> sortedMessages(const std::string& spoolText,
                                        std::vector<std::string>* problems) {
  SpoolContents contents = splitSpool(spoolText);
  problems->insert(problems->end(), contents.problems.begin(),
                   contents.problems.end());
  std::vector<std::string> messages;
  for (const ImportMessage& message : contents.messages) {
    messages.push_back(formatImport(message));
  }
  std::sort(messages.begin(), messages.end());
  return messages;
}

// Server A sends the upload files, one run each; its part messages, sent
// on to server B, are the uploads.
std::vector<std::string> makeUploads(const std::string& directory) {
  makeServer(directory, kOneSpoolSettings);
  std::vector<std::string> uploads;
  for (int n = 0; n < kUploadFiles; ++n) {
    const std::string path = directory + "/files/" + uploadName(n);
    EXPECT_TRUE(writeWholeFile(path, sampleBytes(kUploadSize, 200 + n)));
    EXPECT_TRUE(setFileTime(path, sampleTime(n)));
    EXPECT_TRUE(writeWholeFile(
        directory + "/msg/IN",
        "SP KOLVEX @ SERVB < SENDER\n" + uploadName(n) + "\n\n"));
    const ProcessResult run = runKolvex(directory, "msg/IN");
    EXPECT_EQ(run.exitCode, 0) << describeResult(run);
  }
  const std::optional<std::string> spool =
      readWholeFile(directory + "/spool/MAIL.IMP");
  if (!spool) return uploads;
  for (ImportMessage& part : splitSpool(*spool).messages) {
    part.recipient = "KOLVEX";
    part.bbs = "SERVB";
    part.sender = "SENDER";
    uploads.push_back(formatRequest(part));
  }
  return uploads;
}

// Every file below `directory` but the settings and those of the spool and
// message folders, by relative path, with its bytes and DOS time.
std::map<std::string, std::string> servedTree(const std::string& directory) {
  std::map<std::string, std::string> tree;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(directory, error);
       !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const std::string relative = fs::relative(it->path(), directory).string();
    // The server's records of arrivals and joins carry the times they
    // happened, which differ from run to run.
    if (relative.starts_with("spool") || relative.starts_with("msg") ||
        relative == "kolvex.cfg" || relative == "QUENDEL.CFG" ||
        kolvex::isUploadRecordName(relative)) {
      continue;
    }
    if (it->is_directory()) {
      tree[relative] = "<dir>";
      continue;
    }
    const std::optional<uint32_t> time = fileDosTime(it->path().string());
    tree[relative] = readWholeFile(it->path().string()).value_or("?") + " @" +
                     (time ? formatDosTime(*time) : std::string("?"));
  }
  return tree;
}

// "+path", "-path" or "~path" for each entry that differs, joined by
// blanks.
std::string treeChanges(const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::string>& after) {
  std::string changes;
  for (const auto& [path, content] : after) {
    auto old = before.find(path);
    if (old == before.end()) {
      changes += " +" + path;
    } else if (old->second != content) {
      changes += " ~" + path;
    }
  }
  for (const auto& [path, content] : before) {
    if (after.count(path) == 0) changes += " -" + path;
  }
  return changes;
}

// Forks a run of kolvex on `message` that waits until the write end of
// the pipe `gate` is closed, so that every run starts at the same moment.
// Its standard error goes to `errors`.
pid_t startGated(const std::string& directory, const std::string& message,
                 const int gate[2], const std::string& errors) {
  const std::string program = BBSIM_KOLVEX;
  const pid_t child = fork();
  if (child != 0) return child;
  close(gate[1]);
  char byte;
  while (read(gate[0], &byte, 1) > 0) {
  }
  const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || dup2(fd, STDERR_FILENO) < 0 || chdir(directory.c_str()) != 0) {
    _exit(126);
  }
  execl(program.c_str(), "kolvex", message.c_str(),
        static_cast<char*>(nullptr));
  _exit(127);
}

bool queueEmpty(const std::string& directory) {
  std::map<std::string, uintmax_t> files = listFiles(directory + "/spool");
  files.erase(kLockName);
  return files.empty();
}

// The BBS's side: imports and removes the spool file under the lock, and
// starts quendel after every look, until `stop` is set and the queue is
// empty.
struct Importer {
  std::string directory;
  std::vector<std::string> imports;  // the spool file's text at each import
  std::vector<std::string> problems;
  int quendelRuns = 0;

  void run(const std::atomic<bool>& stop) {
    const std::string spool = directory + "/spool/MAIL.IMP";
    const auto deadline = Clock::now() + std::chrono::seconds(kTimeoutSeconds);
    while (!(stop && queueEmpty(directory))) {
      if (Clock::now() > deadline) {
        problems.push_back("the queue never emptied");
        return;
      }
      importOnce(spool);
      const ProcessResult quendel =
          runProgram(BBSIM_QUENDEL, {"quendel"}, directory, kTimeoutSeconds);
      ++quendelRuns;
      if (quendel.exitCode != 0) {
        problems.push_back("quendel: " + describeResult(quendel) + " " +
                           quendel.output);
      }
    }
  }

  void importOnce(const std::string& spool) {
    SpoolLock lock;
    std::string error;
    if (!lock.take(directory + "/spool/" + kLockName, kTimeoutSeconds,
                   &error)) {
      problems.push_back(error);
      return;
    }
    if (!fileExists(spool)) return;
    std::optional<std::string> text = readWholeFile(spool);
    std::error_code removed;
    fs::remove(spool, removed);
    if (!text || removed) {
      problems.push_back("cannot import " + spool);
      return;
    }
    imports.push_back(*text);
  }
};

// At most the first few problems, shortened, for a failure message.
std::string summary(const std::vector<std::string>& problems) {
  std::string text = std::to_string(problems.size()) + " problems";
  for (size_t i = 0; i < problems.size() && i < 5; ++i) {
    text += "\n  " + problems[i].substr(0, 160);
  }
  return text;
}

// What the runs at once left: the messages imported, in the import format
// and sorted, and what went wrong on the way.
struct LoadResult {
  std::vector<std::string> messages;
  std::vector<std::string> problems;
  size_t imports = 0;
};

// Starts a run of kolvex for every message at the same moment in
// `server`, with the importer and quendel beside them, and waits until
// every run has ended and the queue is empty.
LoadResult runAllAtOnce(const std::string& server, const std::string& logs,
                        const std::vector<std::string>& messages) {
  LoadResult result;
  for (size_t i = 0; i < messages.size(); ++i) {
    if (!writeWholeFile(server + "/msg/M" + std::to_string(i), messages[i])) {
      result.problems.push_back("cannot write the message files");
      return result;
    }
  }
  int gate[2];
  if (pipe2(gate, O_CLOEXEC) != 0) {
    result.problems.push_back("pipe");
    return result;
  }
  std::vector<pid_t> runs;
  for (size_t i = 0; i < messages.size(); ++i) {
    const std::string name = "M" + std::to_string(i);
    runs.push_back(startGated(server, "msg/" + name, gate, logs + "/" + name));
  }
  close(gate[0]);
  std::atomic<bool> stop = false;
  Importer importer;
  importer.directory = server;
  std::thread bbs([&] { importer.run(stop); });
  const Clock::time_point start = Clock::now();
  close(gate[1]);
  for (size_t i = 0; i < runs.size(); ++i) {
    int status = 0;
    waitpid(runs[i], &status, 0);
    const std::string name = "M" + std::to_string(i);
    const std::string errors = readWholeFile(logs + "/" + name).value_or("");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !errors.empty()) {
      result.problems.push_back(name + ": status " + std::to_string(status) +
                                " " + errors);
    }
  }
  const double seconds =
      std::chrono::duration<double>(Clock::now() - start).count();
  stop = true;
  bbs.join();
  ::testing::Test::RecordProperty("seconds", std::to_string(seconds));
  ::testing::Test::RecordProperty("imports",
                                  static_cast<int>(importer.imports.size()));
  ::testing::Test::RecordProperty("quendelRuns", importer.quendelRuns);
  result.problems.insert(result.problems.end(), importer.problems.begin(),
                         importer.problems.end());
  for (const std::string& text : importer.imports) {
    const std::vector<std::string> some =
        sortedMessages(text, &result.problems);
    result.messages.insert(result.messages.end(), some.begin(), some.end());
  }
  std::sort(result.messages.begin(), result.messages.end());
  result.imports = importer.imports.size();
  if (!queueEmpty(server)) result.problems.push_back("the queue is not empty");
  return result;
}

// The messages that the same messages give one after another, in a fresh
// server directory, sorted; the directory is left for comparison.
std::vector<std::string> runOneByOne(const std::string& reference,
                                     const std::vector<std::string>& messages) {
  makeServer(reference, kOneSpoolSettings);
  putRequestFiles(reference);
  for (const std::string& message : messages) {
    EXPECT_TRUE(writeWholeFile(reference + "/msg/IN", message));
    const ProcessResult run = runKolvex(reference, "msg/IN");
    EXPECT_EQ(run.exitCode, 0) << describeResult(run);
  }
  std::vector<std::string> problems;
  std::vector<std::string> expected = sortedMessages(
      readWholeFile(reference + "/spool/MAIL.IMP").value_or(""), &problems);
  EXPECT_TRUE(problems.empty()) << summary(problems);
  return expected;
}

class OverlapLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(BBSIM_KOLVEX).empty())
      GTEST_SKIP() << "kolvex is not built";
    ASSERT_FALSE(scratch_.path().empty());
    fs::create_directories(logs_);
  }

  // Runs `messages` all at once in the server, set up with `settings` and
  // the request files, and expects the imported messages to be `expected`,
  // those of the runs one by one. Returns how often the spool file was
  // imported.
  size_t runAtOnceLikeOneByOne(const char* settings,
                               const std::vector<std::string>& messages,
                               const std::vector<std::string>& expected) {
    makeServer(server_, settings);
    putRequestFiles(server_);
    const LoadResult result = runAllAtOnce(server_, logs_, messages);
    EXPECT_TRUE(result.problems.empty()) << summary(result.problems);
    EXPECT_EQ(result.messages.size(), expected.size());
    EXPECT_TRUE(result.messages == expected)
        << "the imported messages differ from those of the runs one by one";
    return result.imports;
  }

  TempDir scratch_;
  const std::string sender_ = scratch_.path() + "/sender";
  const std::string server_ = scratch_.path() + "/server";
  const std::string reference_ = scratch_.path() + "/reference";
  const std::string logs_ = scratch_.path() + "/logs";
};

TEST_F(OverlapLoad, ManyRunsAtOnceLoseNothing) {
  const std::vector<std::string> uploads = makeUploads(sender_);
  ASSERT_EQ(uploads.size(), size_t{kUploadFiles * kPartsPerUpload});
  std::vector<std::string> messages = uploads;
  for (int n = 0; n < kRequests; ++n) messages.push_back(requestMessage(n));
  // The parts of an upload arrive in any order, among the requests.
  std::shuffle(messages.begin(), messages.end(), std::mt19937(12));
  const std::vector<std::string> expected = runOneByOne(reference_, messages);
  ASSERT_EQ(expected.size(), size_t{kRequests * 24});

  EXPECT_GT(runAtOnceLikeOneByOne(kServerSettings, messages, expected), 1u)
      << "quendel never moved the queue";

  // Every upload joined with its time stamp, nothing else left behind.
  EXPECT_EQ(treeChanges(servedTree(reference_), servedTree(server_)), "")
      << "the server's files differ from those of the runs one by one";
  // Of the upload, nothing is left but the journal of the files joined.
  EXPECT_EQ(listFiles(server_ + "/store").size(), 1u);
  EXPECT_TRUE(fs::exists(server_ + "/store/JOINED.JNL"));
  for (int n = 0; n < kUploadFiles; ++n) {
    const std::string path = server_ + "/files/up" + twoDigits(n) + ".bin";
    EXPECT_TRUE(readWholeFile(path) == sampleBytes(kUploadSize, 200 + n))
        << path;
    EXPECT_EQ(fileDosTime(path), packDosTime(sampleTime(n))) << path;
  }
  EXPECT_EQ(listFiles(server_ + "/files").size(),
            size_t{kRequests + kUploadFiles});
  EXPECT_EQ(listFiles(server_).size(), 2u)
      << "work files in the server's directory";
}

// Two messages to a spool file: the parts of every request spread over
// many overflow files while Quendel moves them down. None is lost, doubled
// or overwritten.
TEST_F(OverlapLoad, QuendelAndKolvexInterleavedKeepEveryOverflowFile) {
  std::vector<std::string> messages;
  for (int n = 0; n < 10; ++n) messages.push_back(requestMessage(n));
  const std::vector<std::string> expected = runOneByOne(reference_, messages);
  std::string settings = kServerSettings;
  settings[0] = '2';
  EXPECT_GT(runAtOnceLikeOneByOne(settings.c_str(), messages, expected), 10u);
}

}  // namespace
}  // namespace bbsim
