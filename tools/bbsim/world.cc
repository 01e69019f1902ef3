/*
 * Builds a temporary directory tree with mail folders and one directory per server, and keeps the
 * queued messages, the damage rules and the noted problems beside it. create must succeed before
 * servers are added or mailboxes read, because their paths start with root_. addServer then lays
 * out a server's folders and configuration and registers it, and findServer looks it up by name
 * and BBS. The destructor removes the tree unless the options keep it.
 */
#include "tools/bbsim/world.h"

#include <stdlib.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "tools/bbsim/transcript.h"

namespace bbsim {

namespace fs = std::filesystem;

namespace {

// A folder name from a call or BBS: letters, digits, '-' and '_' stay,
// anything else (a '.' above all) becomes '_'.
std::string folderName(std::string_view text) {
  // Replacing '.' and '/' keeps the result a single folder that cannot climb out of its parent.
  // The mapping is not unique: "A.B" and "A_B" both give "A_B".
  std::string name;
  for (char c : trimBlanks(text)) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                 (c >= '0' && c <= '9') || c == '-' || c == '_';
    name += plain ? c : '_';
  }
  // An empty name would drop a level from the path.
  return name.empty() ? "_" : name;
}

std::string lowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

std::string kolvexConfig(const ServerSettings& s) {
  std::ostringstream cfg;
  cfg << "# kolvex.cfg of " << s.name << "@" << s.bbs << ", written by bbsim\n"
      << "# 1: messages per spool file (0: no overflow files)\n"
      << s.messagesPerSpool << "\n"
      << "# 2: part size\n"
      << s.partSize << "\n"
      << "# 3: least part size\n"
      << s.minPartSize << "\n"
      << "# 4: spool file\nspool/MAIL.IMP\n"
      << "# 5: file directory\nfiles/\n"
      << "# 6: own BBS call\n"
      << s.bbs << "\n"
      << "# 7: storage directory\nstore/\n"
      << "# 8: queue limit (0: none)\n"
      << s.queueLimit << "\n"
      << "# 9: sysop\n"
      << s.sysopCall << "\n";
  if (!s.users.empty()) {
    cfg << "# users: call sign, key letters, own directory\n";
  }
  for (const UserLine& user : s.users) {
    cfg << user.call << " " << user.keyLetters;
    // The directory gets its '/' here, so UserLine holds it without one: "own" is written as
    // "own/". Without a directory the line ends after the key letters.
    if (!user.directory.empty()) cfg << " " << user.directory << "/";
    cfg << "\n";
  }
  return cfg.str();
}

bool makeDirectory(const std::string& path, std::string* error) {
  std::error_code code;
  fs::create_directories(path, code);
  if (code) *error = "cannot create " + path + ": " + code.message();
  // The error code decides, not the return value of create_directories, which is also false when
  // the directory already exists.
  return !code;
}

// A base for temporary directories whose path holds no '.': the world's
// configured paths must not, and the temp path is kept the same way.
std::string temporaryBase() {
  const char* tmp = getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as unset.
  std::string base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  if (base.find('.') != std::string::npos) base = "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

}  // namespace

std::string Server::address() const {
  return settings.name + "@" + settings.bbs;
}

ImportMessage userMessage(std::string_view from, std::string_view to,
                          std::string_view toBbs, std::string_view title,
                          std::vector<std::string> body) {
  ImportMessage message;
  message.type = 'P';
  message.recipient = std::string(to);
  message.bbs = std::string(toBbs);
  message.sender = std::string(from);
  message.title = std::string(title);
  message.body = std::move(body);
  return message;
}

// An ostream without a buffer discards what is written, so other code can use *out_ without asking
// whether a transcript is wanted. Members are initialized in the order of their declaration, and
// out_ reads options_ and quiet_, so both must be declared before it.
World::World(WorldOptions options)
    : options_(std::move(options)),
      quiet_(std::make_unique<std::ostream>(nullptr)),
      out_(options_.transcript != nullptr ? options_.transcript
                                          : quiet_.get()),
      random_(options_.seed),
      clock_(static_cast<long long>(std::time(nullptr))) {}

World::~World() {
  // root_ is empty when create was not called or made no directory; then there is nothing to
  // remove.
  if (root_.empty() || options_.keepDirectory) return;
  std::error_code ignored;
  // The overload with an error code is used so that a failed removal does not throw out of the
  // destructor.
  fs::remove_all(root_, ignored);
}

bool World::create(std::string* error) {
  std::string pattern = temporaryBase() + "/bbsim-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    *error = "cannot create a directory like " + pattern;
    return false;
  }
  // Set before the mail folder is made, so the destructor also cleans up when that step fails.
  root_ = buffer.data();
  return makeDirectory(root_ + "/mail", error);
}

Server* World::addServer(const ServerSettings& settings, std::string* error) {
  if (settings.bbs.empty() || settings.name.empty() ||
      settings.name.find_first_of("./\\") != std::string::npos) {
    *error = "a server needs a BBS and a name without '.', '/' or '\\'";
    return nullptr;
  }
  // The lookup ignores case, as the folder names below are lower case: "Kolvex" and "KOLVEX" on
  // one BBS would share a directory.
  if (findServer(settings.name, settings.bbs) != nullptr) {
    *error = "two servers " + settings.name + "@" + settings.bbs;
    return nullptr;
  }
  auto server = std::make_unique<Server>();
  server->settings = settings;
  // Done before the configuration is written, so the files and the server's address show the BBS
  // in upper case.
  server->settings.bbs = upperCase(settings.bbs);
  // KOLVEX at BBSB gets the directory "kolvex-bbsb" under root_.
  server->directory = root_ + "/" + lowerCase(folderName(settings.name)) +
                      "-" + lowerCase(folderName(settings.bbs));
  for (const std::string& folder : {std::string("files"), std::string("store"),
                                    std::string("spool"), std::string("in")}) {
    if (!makeDirectory(server->directory + "/" + folder, error)) return nullptr;
  }
  for (const UserLine& user : settings.users) {
    // This also rules out "..", so the path cannot lead out of the server's directory.
    if (user.directory.find('.') != std::string::npos) {
      *error = "the directory of " + user.call + " holds a '.'";
      return nullptr;
    }
    if (!user.directory.empty() &&
        !makeDirectory(server->directory + "/" + user.directory, error)) {
      return nullptr;
    }
  }
  if (!writeWholeFile(server->directory + "/kolvex.cfg",
                      kolvexConfig(server->settings)) ||
      !writeWholeFile(server->directory + "/QUENDEL.CFG",
                      "# spool file of " + server->address() +
                          ", as line 4 of kolvex.cfg\nspool/MAIL.IMP\n")) {
    *error = "cannot write the configuration in " + server->directory;
    return nullptr;
  }
  // Only a complete server is registered. After a failure above, the folders made so far stay
  // until the world's directory is removed.
  servers_.push_back(std::move(server));
  // The world owns the server; the pointer stays valid when more are added, since the list moves
  // only the unique_ptr.
  return servers_.back().get();
}

const Server* World::findServer(std::string_view name,
                                std::string_view bbs) const {
  // Cuts the region from the address, so "homebbs.region" finds the server of HOMEBBS.
  std::string call = bbsCall(trimBlanks(bbs));
  for (const auto& server : servers_) {
    if (equalsIgnoringCase(server->settings.name, trimBlanks(name)) &&
        equalsIgnoringCase(server->settings.bbs, call)) {
      return server.get();
    }
  }
  return nullptr;
}

bool World::putFile(const Server& server, std::string_view relative,
                    std::string_view bytes, const DosTime& time) {
  std::string path = server.directory + "/" + std::string(relative);
  std::error_code ignored;
  // An error here is not reported by itself: without the folder the write below fails and gives
  // false.
  fs::create_directories(fs::path(path).parent_path(), ignored);
  // The time is set last, because writing the file would change it again.
  return writeWholeFile(path, bytes) && setFileTime(path, time);
}

void World::post(const ImportMessage& message, std::string_view fromBbs) {
  std::string bbs = upperCase(fromBbs);
  // Only queues the message. A sender USER1 posted from "bbsa" is noted as "USER1@BBSA", while the
  // message itself keeps its sender field as given.
  pending_.push_back(Pending{bbs, address(message.sender, bbs), message});
}

void World::addDamage(const DamageRule& rule) {
  damage_.push_back(rule);
  // damageUsed_ runs parallel to damage_, one entry per rule at the same index, so the two must
  // grow together.
  damageUsed_.push_back(0);
}

std::vector<ImportMessage> World::mailbox(std::string_view call,
                                          std::string_view bbs) const {
  std::vector<ImportMessage> messages;
  std::string folder = mailboxFolder(call, bbs);
  // The folder is read afresh on each call, and the messages come in the order in which listFiles
  // gives the files. A file that cannot be read is skipped, and the notes of splitSpool are
  // dropped.
  for (const auto& [name, size] : listFiles(folder)) {
    std::optional<std::string> text = readWholeFile(folder + "/" + name);
    if (!text) continue;
    SpoolContents contents = splitSpool(*text);
    for (ImportMessage& message : contents.messages) {
      messages.push_back(std::move(message));
    }
  }
  return messages;
}

std::string World::mailboxFolder(std::string_view call,
                                 std::string_view bbs) const {
  // Case and region do not matter: "user1" at "bbsa.region" leads to mail/BBSA/USER1.
  return root_ + "/mail/" + folderName(bbsCall(trimBlanks(bbs))) + "/" +
         folderName(upperCase(trimBlanks(call)));
}

void World::problem(const std::string& text) {
  // Kept for the summary as well as printed, so a problem is not lost when the transcript is
  // discarded.
  summary_.problems.push_back(text);
  *out_ << "  !! " << text << "\n";
}

}  // namespace bbsim
