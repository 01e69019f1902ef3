// What one server run did, for the log line at its end. The driver and the
// handlers fill it in as they go; none of it is ever sent in a reply.
#ifndef KOLVEX_SERVER_RUN_FACTS_H_
#define KOLVEX_SERVER_RUN_FACTS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kolvex {

enum class RunOutcome {
  kNone,               // no message handled: help or version was printed
  kRequestServed,      // a requested file went out as part messages
  kCorrectionWritten,  // an error report was answered with a correction
  kUploadStored,       // a part or correction was stored; the upload waits
  kJoined,             // an upload was joined into its file, now in place
  kReportSent,         // lines are missing: an error report went out
  kRefused,            // answered with an error reply
  kDropped,            // nothing answered: a title with "..", no sender
  kFailed,             // exit code 1: the run could not start, or the
                       // spool file could not take an answer
};

struct RunFacts {
  std::string title;  // the title line as read, line end cut
  RunOutcome outcome = RunOutcome::kNone;
  std::optional<int16_t> status;  // once the run has one
  int64_t bytes = 0;              // of the file sent, stored or joined
  std::string fileWritten;        // the path of the joined file put in place
  int32_t parts = 0;              // part messages sent, or parts joined
  int32_t linesRepaired = 0;
  int32_t linesMissing = 0;
  // Why a run failed, was dropped or refused, as far as the host can tell:
  // what failed, the path and the system's error text. Never a secret.
  std::string why;
  // An answer fitted none of the sender's user lines, or a locked call
  // sent one: the log line is a warning.
  bool guessSeen = false;
  // Addresses of the message's text passed over because they could have
  // made an answer's envelope line read another way: the source, the
  // address and what is wrong with it, "; " between them.
  std::string passedOver;

  // Adds a reason, once: a failure seen twice is told once.
  void addWhy(std::string_view text) {
    if (why.find(text) != std::string::npos) return;
    if (!why.empty()) why += "; ";
    why += text;
  }
  void addPassedOver(std::string_view text) {
    if (!passedOver.empty()) passedOver += "; ";
    passedOver += text;
  }
  // The run ends with exit code 1 for this reason.
  void fail(std::string_view reason) {
    outcome = RunOutcome::kFailed;
    addWhy(reason);
  }
};

}  // namespace kolvex

#endif  // KOLVEX_SERVER_RUN_FACTS_H_
