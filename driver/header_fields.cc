#include "driver/header_fields.h"

#include <algorithm>

#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/line_input.h"
#include "server/envelope_address.h"
#include "server/run_context.h"

namespace kolvex {

namespace {

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

std::string_view skipBlanksAndTabs(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isBlankOrTab(text[i])) ++i;
  return text.substr(i);
}

std::string limited(std::string text, size_t length) {
  if (text.size() > length) text.resize(length);
  return text;
}

// The BBS of an R: line: after its first '@' and the '@', ':', blanks and
// tabs that follow it, up to the next blank, tab or line end.
std::string routeLineBbs(std::string_view line) {
  // The line must hold an '@'. Without one, i is npos, both loops are skipped and substr throws;
  // findRouteBbs tests for it first.
  size_t i = line.find('@');
  while (i < line.size() &&
         (line[i] == '@' || line[i] == ':' || isBlankOrTab(line[i]))) {
    ++i;
  }
  const size_t start = i;
  while (i < line.size() && !isBlankOrTab(line[i]) && line[i] != '\r' &&
         line[i] != '\n') {
    ++i;
  }
  return std::string(line.substr(start, i - start));
}

// A BBS of the reply address as the envelope gets it: cut at its line end,
// blanks and tabs at its start passed over; blanks at its end stay.
std::string settledBbs(std::string_view text) {
  std::string bbs(text);
  cutLineEnd(bbs);
  return std::string(skipBlanksAndTabs(bbs));
}

// A call of the reply address as the envelope gets it.
std::string settledCall(std::string_view text) {
  std::string call(text);
  cutLineEnd(call);
  return limited(std::move(call), kMaxCallLength);
}

// True when `address` may stand in the envelope line; otherwise notes that
// `source` is passed over, and why, for the run's log line.
bool usableOrPassedOver(RunContext& run, std::string_view source,
                        std::string_view what, std::string_view address) {
  const std::optional<std::string> fault = envelopeAddressFault(address);
  if (!fault) return true;
  run.facts.addPassedOver(std::string(source) + ' ' + std::string(what) +
                          " '" + std::string(address) + "' " + *fault);
  return false;
}

// A "7PFrom:" value with an '@' at `at` gives the BBS after it and, when a
// BBS follows at all (a blank counts), the call before it. False, and
// nothing set, when either cannot stand in the envelope.
bool takeFullFromAddress(RunContext& run, std::string_view from, size_t at) {
  const std::string_view bbsText = from.substr(at + 1);
  const std::string bbs = settledBbs(bbsText);
  if (!usableOrPassedOver(run, "7PFrom", "BBS", bbs)) return false;
  if (!bbsText.empty()) {
    const std::string call = settledCall(from.substr(0, at));
    if (!usableOrPassedOver(run, "7PFrom", "call", call)) return false;
    run.replyTo = call;
  }
  run.replyAt = bbs;
  return true;
}

// The reply BBS, before its cuts, from the title's '@' (which is cut off the
// requested name whether or not its BBS is used), else from the R: lines;
// none when neither gives a usable one.
std::optional<std::string> titleOrRouteBbs(RunContext& run) {
  const size_t titleAt = run.requestedName.find('@');
  if (titleAt != std::string::npos) {
    std::string bbs = run.requestedName.substr(titleAt + 1);
    run.requestedName.resize(titleAt);
    if (usableOrPassedOver(run, "title", "BBS", settledBbs(bbs))) return bbs;
  }
  std::optional<std::string> route = findRouteBbs(*run.input);
  if (route && !usableOrPassedOver(run, "R:", "BBS", settledBbs(*route))) {
    route.reset();
  }
  return route;
}

}  // namespace

bool isWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// The words point into the caller's text, which has to outlive them. Blank stretches give no empty
// words.
std::vector<std::string_view> splitWords(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isWhiteSpace(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !isWhiteSpace(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

void cutLineEnd(std::string& text) {
  const size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
}

bool readTextLine(File& in, std::string* line) {
  if (!readPlainLine(in, line)) return false;
  // The cut also drops the line end after the NUL. An empty line is still a success; just a failed
  // read returns false.
  const size_t nul = line->find('\0');
  if (nul != std::string::npos) line->resize(nul);
  return true;
}

std::string senderCallFromHeader(std::string_view firstLine) {
  const std::string upper = upperCase(firstLine);
  // The sender stands after the '<'; a line with nothing there names none,
  // though its fourth word would be the BBS.
  const size_t arrow = upper.find('<');
  if (arrow != std::string::npos &&
      splitWords(std::string_view(upper).substr(arrow + 1)).empty()) {
    return {};
  }
  const std::vector<std::string_view> words = splitWords(upper);
  std::string call;
  if (words.size() >= 6) {
    call = words[5];
  } else if (words.size() >= 4) {
    call = words[3];
  }
  cutLineEnd(call);
  return limited(std::move(call), kMaxCallLength);
}

std::string requestedNameFromTitle(std::string_view titleLine) {
  std::string title = upperCase(titleLine);
  cutLineEnd(title);
  std::string name = title;
  const size_t keyword = title.find("FILE:");
  if (keyword != std::string::npos) {
    // Five characters of keyword and the one after it are passed over: "7+ FILE: TEST.COR" gives
    // TEST.COR, which then gets its leading backslash. A title that ends sooner gives an empty
    // name.
    const size_t start = keyword + 6;
    name = start < title.size() ? title.substr(start) : std::string();
  }
  const bool rooted = !name.empty() && isSeparator(name[0]);
  // A name with a colon is left alone, because a backslash before a drive letter would spoil the
  // path.
  if (!rooted && name.find(':') == std::string::npos) name.insert(0, "\\");
  return name;
}

std::optional<std::string> findKeyword(File& in, std::string_view keyword) {
  const int64_t start = in.tell();
  const std::string wanted = lowerCase(keyword);
  std::optional<std::string> value;
  std::string line;
  while (readTextLine(in, &line)) {
    const std::string lower = lowerCase(line);
    // The keyword may stand anywhere in the line. The offset found in the lower-case copy is used
    // on the original line, which relies on both having the same length.
    const size_t at = lower.find(wanted);
    if (at != std::string::npos) {
      std::string text(
          skipBlanksAndTabs(std::string_view(line).substr(at + wanted.size())));
      cutLineEnd(text);
      value = upperCase(text);
      break;
    }
    // Tested after the keyword, so the start line itself is still searched but encoded data below
    // it is not.
    if (lower.starts_with(kSevenPlusStart)) break;
  }
  in.seek(start);
  return value;
}

std::optional<std::string> findRouteBbs(File& in) {
  std::string found;
  std::string line;
  while (true) {
    const int64_t lineStart = in.tell();
    if (!readTextLine(in, &line)) return std::nullopt;
    if (line.find("R:") == std::string::npos) {
      // Gives back the line that ended the R: block, so the next reader sees it.
      in.seek(lineStart);
      if (found.empty()) return std::nullopt;
      return upperCase(found);
    }
    // Later R: lines replace earlier ones, so the last one with an '@' decides.
    if (line.find('@') != std::string::npos) found = routeLineBbs(line);
  }
}

ReplyBbs settleReplyAddress(RunContext& run) {
  File& in = *run.input;
  run.destination = findKeyword(in, "Destination:");
  const std::optional<std::string> type = findKeyword(in, "Type:");
  // An empty value leaves no letter; the envelope keeps 'P'.
  if (type && !type->empty()) run.replyType = (*type)[0];
  std::optional<std::string> from = findKeyword(in, "7PFrom:");

  const size_t fromAt = from ? from->find('@') : std::string::npos;
  if (fromAt != std::string::npos) {
    if (takeFullFromAddress(run, *from, fromAt)) {
      run.requestedName.resize(
          std::min(run.requestedName.find('@'), run.requestedName.size()));
      return ReplyBbs::kSettled;
    }
    from.reset();  // passed over whole: as if the message had none
  }
  const std::optional<std::string> bbs = titleOrRouteBbs(run);
  if (!bbs) {
    run.replyAt.clear();
    return ReplyBbs::kOwnBbs;
  }
  // A blank counts: the test is on the BBS before its cuts.
  if (from && !bbs->empty()) {
    const std::string call = settledCall(*from);
    if (usableOrPassedOver(run, "7PFrom", "call", call)) run.replyTo = call;
  }
  run.replyAt = settledBbs(*bbs);
  return ReplyBbs::kSettled;
}

}  // namespace kolvex
