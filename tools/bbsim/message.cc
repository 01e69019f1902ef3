/*
 * Converts between message text and ImportMessage. splitSpool cuts a spool file into lines, groups
 * them up to each /EX line and has parseEnvelope read the first line of each group; formatImport
 * writes the same form back, while formatRequest writes the form handed to kolvex. The remaining
 * helpers compare calls without regard to case, build route lines and find the 7plus part lines in
 * a body.
 */
#include "tools/bbsim/message.h"

#include <cstdio>
#include <ctime>

namespace bbsim {

namespace {

constexpr std::string_view kEndLine = "/EX";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Changes a to z only and does not depend on the locale; other bytes pass through.
char upperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::string upperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = upperAscii(c);
  return result;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  }
  return true;
}

// The result points into the caller's text, which must outlive it.
std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Cuts at the first dot: "bbsb.eu" gives "BBSB". Without a dot the whole text is used.
std::string bbsCall(std::string_view address) {
  return upperCase(address.substr(0, address.find('.')));
}

// Splits "SP SRV @ BBSB < CALL" into type P, recipient SRV, BBS BBSB and sender CALL. The blanks
// around @ are optional, and the BBS may be empty. The message is left alone when false is
// returned.
bool parseEnvelope(std::string_view line, ImportMessage* message) {
  if (line.size() < 3 || line[0] != 'S' || line[2] != ' ') return false;
  std::string_view rest = line.substr(3);
  size_t at = rest.find('@');
  size_t arrow = rest.find(" < ", at == std::string_view::npos ? 0 : at);
  if (at == std::string_view::npos || arrow == std::string_view::npos) {
    return false;
  }
  message->type = line[1];
  message->recipient = std::string(trimBlanks(rest.substr(0, at)));
  message->bbs = std::string(trimBlanks(rest.substr(at + 1, arrow - at - 1)));
  message->sender = std::string(trimBlanks(rest.substr(arrow + 3)));
  return true;
}

// Takes LF and CR LF line ends alike. "A\r\nB\n" gives two lines, as a final line end starts no
// further line; a CR at the very end without an LF stays.
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

SpoolContents splitSpool(std::string_view text) {
  SpoolContents contents;
  std::vector<std::string> lines = splitLines(text);
  size_t i = 0;
  while (i < lines.size()) {
    // Empty lines are skipped between messages only; inside one they belong to the body.
    if (lines[i].empty()) {
      ++i;
      continue;
    }
    size_t first = i;
    size_t end = first;
    while (end < lines.size() && lines[end] != kEndLine) ++end;
    if (end == lines.size()) {
      contents.problems.push_back("the spool file ends inside a message (\"" +
                                  lines[first] + "\"); it was dropped");
      break;
    }
    ImportMessage message;
    // A message needs at least an envelope and a title before its /EX line. A bad one is noted and
    // skipped, and the messages after it are still read.
    if (end - first < 2 || !parseEnvelope(lines[first], &message)) {
      contents.problems.push_back("not an import message: \"" + lines[first] +
                                  "\"; dropped up to its /EX line");
    } else {
      message.title = lines[first + 1];
      message.body.assign(lines.begin() + static_cast<long>(first) + 2,
                          lines.begin() + static_cast<long>(end));
      contents.messages.push_back(std::move(message));
    }
    i = end + 1;
  }
  return contents;
}

namespace {

// The header line given, then the title and the body lines.
std::string formatLines(std::string header, const ImportMessage& message) {
  std::string text = std::move(header);
  text += '\n' + message.title + '\n';
  for (const std::string& line : message.body) text += line + '\n';
  return text;
}

}  // namespace

std::string formatImport(const ImportMessage& message) {
  return formatLines(std::string("S") + message.type + ' ' +
                         message.recipient + '@' + message.bbs + " < " +
                         message.sender,
                     message) +
         std::string(kEndLine) + '\n';
}

// Unlike the import form, this one has blanks around the @ and no /EX line, since the message has
// the file to itself.
std::string formatRequest(const ImportMessage& message) {
  return formatLines(std::string("S") + message.type + ' ' +
                         message.recipient + " @ " + message.bbs + " < " +
                         message.sender,
                     message);
}

// The time is given in UTC: BBS "BBSA", time 0 and number 1 give "R:700101/0000Z @:BBSA #1".
std::string routeLine(std::string_view bbs, long long unixTime, int number) {
  std::time_t time = static_cast<std::time_t>(unixTime);
  std::tm utc{};
  gmtime_r(&time, &utc);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d%02d%02d/%02d%02dZ",
                utc.tm_year % 100, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                utc.tm_min);
  return "R:" + std::string(stamp) + " @:" + std::string(bbs) + " #" +
         std::to_string(number);
}

bool isPartHeader(std::string_view line) {
  return line.substr(0, 7) == " go_7+.";
}

bool isPartFooter(std::string_view line) {
  return line.substr(0, 8) == " stop_7+";
}

// Covers the first part in the body, up to its footer or, without one, to the end. A body of route
// line, header, two data lines and footer gives 2 and 3.
std::vector<size_t> dataLineIndexes(const ImportMessage& message) {
  std::vector<size_t> indexes;
  size_t i = 0;
  while (i < message.body.size() && !isPartHeader(message.body[i])) ++i;
  // Steps past the header. If none was found, i is already beyond the end and the result stays
  // empty.
  for (++i; i < message.body.size(); ++i) {
    if (isPartFooter(message.body[i])) break;
    indexes.push_back(i);
  }
  return indexes;
}

bool isPartMessage(const ImportMessage& message) {
  for (const std::string& line : message.body) {
    if (isPartHeader(line)) return true;
  }
  return false;
}

}  // namespace bbsim
