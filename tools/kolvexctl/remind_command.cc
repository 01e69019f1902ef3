/*
 * Carries out one remind pass over the storage directory. A real pass takes the run lock, scans
 * the storage, opens the spool, and then for each upload drops an unusable address, lets
 * chooseReminder decide, sends the message, marks the upload and logs the outcome. The scan comes
 * after the lock, so the choices rest on what was stored while the lock was held. A dry run makes
 * the same choices and prints them, but takes no lock, opens no spool and writes no log lines. The
 * choices point into the listing, which therefore has to outlive them.
 */
#include "tools/kolvexctl/remind_command.h"

#include <memory>

#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "platform/host.h"
#include "platform/run_lock.h"
#include "platform/system_log.h"
#include "server/envelope_address.h"
#include "server/run_context.h"
#include "server/spool.h"
#include "tools/kolvexctl/ctl_log.h"
#include "tools/kolvexctl/reminder_writer.h"
#include "tools/kolvexctl/storage_report.h"
#include "tools/kolvexctl/storage_scan.h"

namespace kolvex::ctl {

namespace {

std::string uploaderText(const StoredUpload& upload) {
  if (!upload.uploader) return "unknown";
  return upload.uploader->replyTo + "@" + upload.uploader->replyAt;
}

// An uploader whose kept address would not stand in an envelope (checked
// again as a run checks it) is none.
void dropUnusableUploader(StoredUpload& upload, std::string* note) {
  if (!upload.uploader) return;
  const UploaderInfo& uploader = *upload.uploader;
  // Only the first fault found is noted: replyTo before replyAt, and an empty replyTo last.
  std::optional<std::string> fault = envelopeAddressFault(uploader.replyTo);
  if (!fault) fault = envelopeAddressFault(uploader.replyAt);
  if (!fault && uploader.replyTo.empty()) fault = "is empty";
  if (!fault) return;
  *note = "its kept address " + uploaderText(upload) + " " + *fault;
  // The note has to be built before this, since uploaderText, called afterwards, would say
  // "unknown". Without an uploader, chooseReminder can pick the sysop but not a reminder.
  upload.uploader.reset();
}

// Where the run's messages go: the spool file, or the overflow file the
// queue rules choose, as a run of the server finds them now.
struct Spool {
  CapturingConsole console;  // nothing of a reminder is printed
  // Members are built in the order they are declared, so console must stay above run, whose
  // constructor is handed it.
  RunContext run;
  bool queueFull = false;
  Spool(FileSystem& fileSystem, Host& host, const Settings& settings)
      : run(fileSystem, host, console) {
    applySettings(settings, run);
    run.holdsRunLock = true;
    // A messagesPerSpool of 0 means no limit per file, so no overflow number is looked for.
    if (run.messagesPerSpool != 0) {
      run.spoolNumber = findFreeOverflowNumber(run);
    }
    // Taken once, before anything is sent. If it is true, send() turns away each message to
    // another BBS for the whole pass.
    queueFull = isQueueFull(run);
  }
};

// A message to the BBS's own users is never split off nor refused, as a
// run's replies to its own BBS are not.
bool goesToOwnBbs(const Spool& spool, const RemindChoice& choice) {
  return choice.action == RemindAction::kTellSysop ||
         (choice.upload->uploader &&
          equalsIgnoringCase(choice.upload->uploader->replyAt,
                             spool.run.ownBbs));
}

// Whether the next counted message has room in the queue; moves on to the
// next overflow file when the current one holds its messages.
bool roomInQueue(Spool& spool) {
  RunContext& run = spool.run;
  if (run.messagesPerSpool == 0) return true;
  // The queue is asked again only when the current file has its full count: with a limit of 10, a
  // count of 4 goes straight on, while a count of 10 needs room for another file.
  if (run.spoolMessageCount == run.messagesPerSpool && isQueueFull(run)) {
    return false;
  }
  return nextSpoolFile(run).ok() && run.spool != nullptr;
}

struct Outcome {
  std::string done;  // for the log: reminded, sysop-told, passed-over, ...
  std::string why;
  LogPriority priority = LogPriority::kInfo;
};

// Nothing is counted or marked until the message is written, so each early return leaves the
// upload's marker file as it was. A full queue is a warning and a spool failure an error; remind()
// derives its exit code from that difference.
Outcome send(Spool& spool, const RemindChoice& choice) {
  RunContext& run = spool.run;
  const bool own = goesToOwnBbs(spool, choice);
  if (!own && spool.queueFull) {
    return {"not-sent", "the output queue is full; " + choice.why,
            LogPriority::kWarning};
  }
  if (!own && !roomInQueue(spool)) {
    return {"not-sent", "the output queue filled up; " + choice.why,
            LogPriority::kWarning};
  }
  // remind() clears the spool pointer when opening fails, so messages that skip the queue tests
  // must be stopped here.
  if (!run.spool) {
    return {"not-sent", "the spool file cannot be written: " + run.spoolPath,
            LogPriority::kError};
  }
  const bool reminder = choice.action == RemindAction::kRemind;
  const bool written =
      reminder ? writeReminder(run, choice) : writeSysopMessage(run, choice);
  if (!written) {
    return {"not-sent", "the spool file " + run.spoolPath + " could not be "
                        "written",
            LogPriority::kError};
  }
  // Messages to the own BBS take up none of the limit, to match their exemption from the tests
  // above.
  if (!own) ++run.spoolMessageCount;
  const std::string marked =
      appendMarkerLine(run, *choice.upload,
                       reminder ? kReminderSentLine : kSysopToldLine,
                       run.host.today());
  Outcome outcome{reminder ? "reminded" : "sysop-told", choice.why,
                  LogPriority::kInfo};
  // The message is already in the spool, so the outcome stays "reminded" or "sysop-told" and only
  // its priority rises.
  if (!marked.empty()) {
    outcome.why += "; the marker file cannot be written: " + marked;
    outcome.priority = LogPriority::kWarning;
  }
  return outcome;
}

// done=reminded upload="F" file="f.bin" ... uploader="KOLVEX@BBSA" why="..."
std::string logLine(const StoredUpload& upload, const Outcome& outcome) {
  return "done=" + outcome.done + " " + uploadLogFields(upload) +
         logText("uploader", uploaderText(upload)) +
         logText("why", outcome.why);
}

// `what` is added unchanged, so callers must pass printable text; actionText has already treated
// the address it puts in.
std::string outputLine(const StoredUpload& upload, const std::string& what,
                       const std::string& why) {
  return printableText(upload.stem) + ": " + what + ": " + printableText(why) +
         "\n";
}

std::string actionText(const RemindChoice& choice, bool dryRun) {
  const std::string to = printableText(uploaderText(*choice.upload));
  switch (choice.action) {
    case RemindAction::kRemind:
      return (dryRun ? "would remind " : "reminded ") + to;
    case RemindAction::kTellSysop:
      return dryRun ? "would tell the sysop" : "told the sysop";
    case RemindAction::kPassOver:
      break;
  }
  return "passed over";
}

// The lock's path is derived from the spool path, so remind() must turn away an empty spool path
// first.
LockStatus takeLock(RunLock& lock, FileSystem& fileSystem, Host& host,
                    const Settings& settings) {
  return lock.take(fileSystem.hostPath(lockPathFor(settings.spoolPath)),
                   host.lockWait());
}

}  // namespace

int remind(FileSystem& fileSystem, Host& host, CtlLog& log,
           const Settings& settings, const RemindRequest& request,
           std::string* out, std::string* errors, RemindTally* tally) {
  RemindTally counted;
  if (settings.spoolPath.empty()) {
    *errors +=
        "kolvexctl remind: setting 4 of kolvex.cfg names no spool file; "
        "nothing sent\n";
    return 1;
  }
  // Declared before the directory hold and the spool, and so destroyed after both.
  RunLock lock;
  if (!request.dryRun) {
    const LockStatus locked = takeLock(lock, fileSystem, host, settings);
    if (!locked.ok()) {
      *errors += "kolvexctl remind: cannot get the run lock: " +
                 locked.detail + "; nothing sent\n";
      return 1;
    }
  }
  StorageListing listing = scanStorage(fileSystem, settings.storageDirectory);
  if (!listing.error.empty()) {
    *errors += "kolvexctl remind: the storage directory cannot be read: " +
               listing.error + "; nothing sent\n";
    return 1;
  }
  // One listing of the storage directory for every marker file looked up
  // and created, not one each.
  const std::unique_ptr<DirectoryHold> held =
      fileSystem.holdDirectory(settings.storageDirectory);
  Spool spool(fileSystem, host, settings);
  // A failed open does not end the pass: uploads are still examined, and each message due is
  // reported as not sent.
  if (!request.dryRun && !openSpool(spool.run).ok()) spool.run.spool.reset();
  // One time serves the whole pass, so each upload's age is measured against the same moment.
  const std::time_t now = host.unixTime();
  bool failed = false;
  for (StoredUpload& upload : listing.uploads) {
    std::string unusable;
    dropUnusableUploader(upload, &unusable);
    RemindChoice choice = chooseReminder(upload, now, request.options);
    // The unusable address explains why the sysop is written to; for an upload passed over it has
    // no bearing.
    if (!unusable.empty() && choice.action != RemindAction::kPassOver) {
      choice.why = unusable + "; " + choice.why;
    }
    if (choice.action == RemindAction::kPassOver) {
      ++counted.passedOver;
      *out += outputLine(upload, "passed over", choice.why);
      if (!request.dryRun) {
        log.write(LogPriority::kInfo,
                  logLine(upload, {"passed-over", choice.why}));
      }
      continue;
    }
    if (request.dryRun) {
      *out += outputLine(upload, actionText(choice, true), choice.why);
      // Dry runs use the same counters, and the summary words them as "would be reminded". The
      // queue is not consulted, so notSent stays 0.
      ++(choice.action == RemindAction::kRemind ? counted.reminded
                                                : counted.sysopTold);
      continue;
    }
    const Outcome outcome = send(spool, choice);
    log.write(outcome.priority, logLine(upload, outcome));
    if (outcome.done == "not-sent") {
      ++counted.notSent;
      // Only an error makes the exit code 1. Messages held back by a full queue are counted as not
      // sent, yet the pass can still return 0.
      failed = failed || outcome.priority == LogPriority::kError;
      *out += outputLine(upload, "not sent", outcome.why);
      continue;
    }
    ++(choice.action == RemindAction::kRemind ? counted.reminded
                                              : counted.sysopTold);
    *out += outputLine(upload, actionText(choice, false), outcome.why);
  }
  if (!request.dryRun) finishSpool(spool.run);
  *out += "kolvexctl remind: " + std::to_string(counted.reminded) +
          (request.dryRun ? " would be reminded, " : " reminded, ") +
          std::to_string(counted.sysopTold) + " for the sysop, " +
          std::to_string(counted.passedOver) + " passed over";
  if (counted.notSent > 0) {
    *out += ", " + std::to_string(counted.notSent) + " not sent";
  }
  *out += "\n";
  // The early returns above leave *tally untouched.
  if (tally != nullptr) *tally = counted;
  return failed ? 1 : 0;
}

}  // namespace kolvex::ctl
