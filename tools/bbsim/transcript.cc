/*
 * Turns a message into the short texts of a transcript. summarize picks the kind of message from
 * its body and hands over to one of three helpers, for a 7PLUS part, an error report or a
 * correction. Its empty result means plain text, and quoteBody relies on that to decide whether
 * the body is quoted at all. The functions keep no state and only read the message.
 */
#include "tools/bbsim/transcript.h"

#include <sstream>

namespace bbsim {

namespace {

std::vector<std::string> words(std::string_view line) {
  std::istringstream in{std::string(line)};
  std::vector<std::string> result;
  for (std::string word; in >> word;) result.push_back(word);
  return result;
}

// "0030000" becomes "30000"; a number of zeros alone becomes "0", not an empty text.
std::string stripZeros(const std::string& number) {
  size_t first = number.find_first_not_of('0');
  return first == std::string::npos ? "0" : number.substr(first);
}

// " go_7+. 001 of 003 SAMPLE.BIN 0030000 21C0 087 (7PLUS v2.0) ..."
std::string summarizePart(const ImportMessage& message) {
  std::vector<size_t> data = dataLineIndexes(message);
  for (const std::string& line : message.body) {
    if (!isPartHeader(line)) continue;
    // The mark " go_7+." is 7 characters long. What follows splits into "001", "of", "003",
    // "SAMPLE.BIN", "0030000", so field 1 is only the word "of".
    std::vector<std::string> fields = words(line.substr(7));
    // A header cut short falls back to the summary without name and size.
    if (fields.size() < 5) break;
    return "7PLUS part " + stripZeros(fields[0]) + " of " +
           stripZeros(fields[2]) + " of " + fields[3] + " (" +
           stripZeros(fields[4]) + " bytes), " + std::to_string(data.size()) +
           " data lines";
  }
  return "7PLUS part, " + std::to_string(data.size()) + " data lines";
}

// The part lines and missing line numbers between the report line and the
// bracketed time stamp line.
std::string summarizeReport(const std::vector<std::string>& body, size_t at) {
  std::vector<std::string> fields = words(body[at]);
  std::string text = "7PLUS error report for " +
                     (fields.size() > 3 ? fields[3] : std::string("?")) + ":";
  bool newPart = true;
  for (size_t i = at + 1; i < body.size() && body[i].rfind('[', 0) != 0; ++i) {
    for (const std::string& token : words(body[i])) {
      if (newPart) {
        text += " part " + token + " lines";
        newPart = false;
      } else if (token == "FFF") {
        text += ";";
        newPart = true;
      } else {
        text += " " + token;
      }
    }
  }
  // The "FFF" of the last part leaves a ';' with nothing behind it.
  if (!text.empty() && text.back() == ';') text.pop_back();
  return text;
}

// Part markers " Pnn:" and line markers " Lnnn:" up to " P00:".
std::string summarizeCorrection(const std::vector<std::string>& body,
                                size_t at) {
  std::vector<std::string> fields = words(body[at]);
  std::string text = "7PLUS correction for " +
                     (fields.size() > 2 ? fields[2] : std::string("?")) + ":";
  std::string parts;
  int lines = 0;
  for (size_t i = at + 1; i < body.size(); ++i) {
    const std::string& line = body[i];
    if (line.size() < 4 || line[0] != ' ' || line.back() != ':') continue;
    // Cuts the blank and letter in front and the ':' behind: " L00C:" has 6 characters, so 3 are
    // taken from index 2, "00C".
    std::string number = line.substr(2, line.size() - 3);
    if (line[1] == 'P') {
      if (number == "00") break;
      parts += (parts.empty() ? " part " : "; part ") + number + " lines";
    } else if (line[1] == 'L') {
      parts += " " + number;
      ++lines;
    }
  }
  // The parts are gathered separately because the line count in front of them is known only after
  // the loop.
  return text + " " + std::to_string(lines) + " lines," + parts;
}

}  // namespace

std::string address(std::string_view call, std::string_view bbs) {
  return std::string(trimBlanks(call)) + "@" + std::string(trimBlanks(bbs));
}

std::string describeMessage(const ImportMessage& message) {
  // The size comes from really formatting the message, so it follows any change of the import
  // format.
  return "\"" + message.title + "\", " +
         std::to_string(formatImport(message).size()) + " bytes";
}

std::string summarize(const ImportMessage& message) {
  if (isPartMessage(message)) return summarizePart(message);
  for (size_t i = 0; i < message.body.size(); ++i) {
    const std::string& line = message.body[i];
    // rfind with position 0 matches only at the start of the line.
    if (line.rfind("7PLUS error report:", 0) == 0) {
      return summarizeReport(message.body, i);
    }
    if (line.rfind("7PLUS correction:", 0) == 0) {
      return summarizeCorrection(message.body, i);
    }
  }
  return "";
}

std::vector<std::string> quoteBody(const ImportMessage& message,
                                   size_t maxLines) {
  if (!summarize(message).empty()) return {};
  size_t first = 0, last = message.body.size();
  while (first < last && trimBlanks(message.body[first]).empty()) ++first;
  while (last > first && trimBlanks(message.body[last - 1]).empty()) --last;
  std::vector<std::string> quoted;
  // Blank lines inside the text are kept and count towards maxLines; a body of blank lines alone
  // gives nothing.
  for (size_t i = first; i < last && quoted.size() < maxLines; ++i) {
    quoted.push_back(message.body[i]);
  }
  return quoted;
}

}  // namespace bbsim
