// A stand-in server for tests of bbsim's loop. Started like kolvex, with
// the message file as its argument in its own directory, it reads lines 1
// (messages per spool file), 4 (spool file) and 6 (own BBS) of kolvex.cfg
// and answers:
//   title "ECHO n": n messages "REPLY k OF n" to the sender at the own BBS,
//     or to the address of a body line "REPLY-TO: CALL@BBS";
//   title "PING": one message "PING" back to the REPLY-TO address, whose
//     body names this server as the next REPLY-TO, so two of them never stop.
// Messages past the first `messages per spool file` go into the overflow
// files from the first free number on, as kolvex does.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> readLines(const char* path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string word(const std::string& line, size_t index) {
  size_t at = 0;
  for (size_t i = 0;; ++i) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string::npos) return "";
    size_t end = line.find_first_of(" \t", at);
    if (i == index) return line.substr(at, end - at);
    if (end == std::string::npos) return "";
    at = end;
  }
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

std::string overflowName(const std::string& spool, int n) {
  char number[16];
  std::snprintf(number, sizeof number, ".%03d", n);
  return spool.substr(0, spool.find('.')) + number;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  std::vector<std::string> settings;
  for (const std::string& line : readLines("kolvex.cfg")) {
    if (line.empty() || line[0] != '#') settings.push_back(line);
  }
  std::vector<std::string> message = readLines(argv[1]);
  if (settings.size() < 6 || message.size() < 2) return 1;
  int perSpool = std::stoi(settings[0]);
  std::string spool = word(settings[3], 0), ownBbs = word(settings[5], 0);
  std::string name = argv[0];
  name = name.substr(name.find_last_of('/') + 1);
  std::string to = word(message[0], 5) + "@" + ownBbs;
  for (size_t i = 2; i < message.size(); ++i) {
    if (message[i].rfind("REPLY-TO: ", 0) == 0) to = message[i].substr(10);
  }
  std::vector<std::string> answers;
  const std::string& title = message[1];
  if (title.rfind("ECHO ", 0) == 0) {
    int count = std::stoi(title.substr(5));
    for (int k = 1; k <= count; ++k) {
      answers.push_back("SP " + to + " < " + ownBbs + "\nREPLY " +
                        std::to_string(k) + " OF " + std::to_string(count) +
                        "\nhello\n/EX\n");
    }
  } else if (title == "PING") {
    answers.push_back("SP " + to + " < " + ownBbs + "\nPING\nREPLY-TO: " +
                      name + "@" + ownBbs + "\n/EX\n");
  }
  int next = 1;
  while (perSpool != 0 && exists(overflowName(spool, next))) ++next;
  std::string file = spool;
  int inFile = 0;
  for (const std::string& answer : answers) {
    if (perSpool != 0 && inFile == perSpool) {
      file = overflowName(spool, next++);
      inFile = 0;
    }
    std::ofstream(file, std::ios::app) << answer;
    ++inFile;
  }
  return 0;
}
