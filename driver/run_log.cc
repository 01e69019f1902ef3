/*
 * Turns what a finished run left in its RunContext into one line of name=value fields and a
 * priority, and writes both to the log. runAndLog drives it: it times runServer, then passes the
 * same run to formatRunLine and runLogPriority, which only read it. Both must come after the run,
 * since the status is settled at its end. They share sentErrorReply, so the reply fields, the
 * recipient and the priority agree on whether the sender or sysop was answered with an error.
 */
#include "driver/run_log.h"

#include <cstdio>

#include "platform/host.h"
#include "server/run_context.h"
#include "server/spool.h"
#include "server/status_codes.h"

namespace kolvex {

namespace {

const char* outcomeName(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kNone:
      return "nothing";
    case RunOutcome::kRequestServed:
      return "request-served";
    case RunOutcome::kCorrectionWritten:
      return "correction-written";
    case RunOutcome::kUploadStored:
      return "upload-stored";
    case RunOutcome::kJoined:
      return "joined";
    case RunOutcome::kReportSent:
      return "report-sent";
    case RunOutcome::kRefused:
      return "refused";
    case RunOutcome::kDropped:
      return "dropped";
    case RunOutcome::kFailed:
      return "failed";
  }
  return "nothing";
}

// The status stays unset when a run ends before finishRun, as a dropped message does. Callers
// dereference it only after this has returned true.
bool sentErrorReply(const RunContext& run) {
  return run.facts.status && sendsErrorReply(*run.facts.status);
}

// Where the run's answers went: the error reply's recipient when there was
// one, else the reply address of the messages the run wrote.
std::string recipient(const RunContext& run) {
  if (sentErrorReply(run)) {
    return errorReplyGoesToSysop(*run.facts.status)
               ? run.sysopCall + "@" + run.ownBbs
               : run.senderCall + "@" + run.replyAt;
  }
  switch (run.facts.outcome) {
    case RunOutcome::kRequestServed:
    case RunOutcome::kCorrectionWritten:
    case RunOutcome::kReportSent:
      return run.replyTo + "@" + run.replyAt;
    // An empty recipient makes formatRunLine leave out the to= field.
    default:
      return {};
  }
}

// Text of several lines as one: its non-empty lines joined by " / ".
std::string joinedLines(std::string_view text) {
  std::string joined;
  while (!text.empty()) {
    // Without a further '\n', end is npos: substr then takes the whole rest and the loop stops
    // below. "a\n\nb" gives "a / b".
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (!line.empty()) {
      if (!joined.empty()) joined += " / ";
      joined += line;
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return joined;
}

// Skips leading line ends, so "\n\nabc\ndef" gives "abc"; a text without a line end comes back
// whole.
std::string_view firstLine(std::string_view text) {
  while (text.starts_with('\n')) text.remove_prefix(1);
  return text.substr(0, text.find('\n'));
}

// Only the value is escaped, so the name must be plain text.
void addText(std::string& line, const char* name, std::string_view value) {
  line += ' ';
  line += name;
  line += "=\"";
  line += printableText(value);
  line += '"';
}

void addNumber(std::string& line, const char* name, int64_t value) {
  line += ' ';
  line += name;
  line += '=';
  line += std::to_string(value);
}

}  // namespace

std::string formatRunLine(const RunContext& run, int exitCode,
                          int64_t elapsedMicroseconds) {
  const RunFacts& facts = run.facts;
  std::string line;
  // Written by hand because addText would begin the line with a space.
  line += "sender=\"" + printableText(run.senderCall) + '"';
  addText(line, "title", facts.title);
  line += " done=";
  line += outcomeName(facts.outcome);
  line += " status=";
  line += facts.status ? std::to_string(*facts.status) : "-";
  addNumber(line, "exit", exitCode);
  const std::string to = recipient(run);
  if (!to.empty()) addText(line, "to", to);
  if (sentErrorReply(run)) {
    addText(line, "reply", firstLine(detailText(*facts.status)));
    if (!run.errorText.empty()) {
      addText(line, "detail", joinedLines(run.errorText));
    }
  }
  if (!facts.why.empty()) addText(line, "why", facts.why);
  if (!facts.passedOver.empty()) addText(line, "passed", facts.passedOver);
  if (!facts.fileWritten.empty()) addText(line, "file", facts.fileWritten);
  addNumber(line, "bytes", facts.bytes);
  addNumber(line, "parts", facts.parts);
  addNumber(line, "repaired", facts.linesRepaired);
  addNumber(line, "missing", facts.linesMissing);
  char seconds[32];
  // 1234567 microseconds give " time=1.235s".
  std::snprintf(seconds, sizeof seconds, " time=%.3fs",
                static_cast<double>(elapsedMicroseconds) / 1e6);
  line += seconds;
  return line;
}

LogPriority runLogPriority(const RunContext& run, int exitCode) {
  // The exit code is tested first: a refused run whose answer could not be spooled also has a
  // negative status, and must still count as an error.
  if (exitCode != 0) return LogPriority::kError;
  // A dropped run has no status, so the tests below would not catch it.
  if (run.facts.outcome == RunOutcome::kDropped) return LogPriority::kWarning;
  if (sentErrorReply(run)) {
    return *run.facts.status == kInternalFailure ? LogPriority::kError
                                                 : LogPriority::kWarning;
  }
  if (!run.facts.passedOver.empty()) return LogPriority::kWarning;
  if (run.facts.guessSeen) return LogPriority::kWarning;
  return LogPriority::kInfo;
}

std::string logIdent(int argc, const char* const* argv) {
  // A null argv[0] must not reach serverNameFrom, whose string_view would read through it.
  const std::string name =
      argc > 0 && argv[0] != nullptr ? serverNameFrom(argv[0]) : "";
  return name.empty() ? "kolvex" : name;
}

int runAndLog(int argc, const char* const* argv, RunContext& run, Log& log,
              const Handlers& handlers) {
  const int64_t start = run.host.monotonicMicroseconds();
  const int exitCode = runServer(argc, argv, run, handlers);
  // A nonzero exit code is logged whatever the outcome.
  if (exitCode == 0 && run.facts.outcome == RunOutcome::kNone) {
    return exitCode;
  }
  const int64_t elapsed = run.host.monotonicMicroseconds() - start;
  log.write(logIdent(argc, argv), runLogPriority(run, exitCode),
            formatRunLine(run, exitCode, elapsed));
  return exitCode;
}

}  // namespace kolvex
