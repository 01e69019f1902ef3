/*
 * Counts the answers that fit none of the sender's user lines and holds back further answers from
 * a call that is locked. A run loads the entries once with readGuessGuard and passes the same
 * GuessGuard on: refusesLockedAnswer judges before the access check, noteAnswer records its
 * result, and sendLockNotice comes last because it depends on the newLock that noteAnswer sets.
 * Trouble with the state file is only noted in the run's facts and does not stop the run.
 */
#include "driver/guess_guard.h"

#include <string>

#include "driver/access_check.h"
#include "platform/file.h"
#include "platform/host.h"
#include "server/own_files.h"
#include "server/run_context.h"
#include "server/spool.h"

namespace kolvex {

namespace {

void saveState(RunContext& run, const GuessGuard& guard) {
  const IoStatus written = writeGuessState(run.fileSystem, kGuessStatePath,
                                           guard.entries, guard.now);
  if (!written.ok()) {
    run.facts.addWhy(std::string("the guessing state cannot be written: ") +
                     written.detail);
  }
}

// Searching moves the stream, so its position is noted first and set back afterwards for whoever
// reads the message next.
bool carriesPasswordLine(RunContext& run) {
  if (!run.input) return false;
  const int64_t noted = run.input->tell();
  const bool found = findPasswordLine(*run.input).has_value();
  (void)run.input->seek(noted);
  return found;
}

}  // namespace

GuessGuard readGuessGuard(RunContext& run) {
  GuessGuard guard;
  // The clock is read once, so that all decisions of the run rest on the same moment.
  guard.now = run.host.unixTime();
  const IoStatus read =
      readGuessState(run.fileSystem, kGuessStatePath, &guard.entries);
  if (!read.ok()) {
    run.facts.addWhy(std::string("the guessing state cannot be read: ") +
                     read.detail);
  }
  return guard;
}

bool refusesLockedAnswer(RunContext& run, const GuessGuard& guard) {
  const int64_t until = lockedUntil(guard.entries, run.senderCall, guard.now);
  // 0 means no lock. The message is searched only for a locked call, and without a password line
  // it goes on as usual.
  if (until == 0 || !carriesPasswordLine(run)) return false;
  const std::string untilText = utcMinuteText(until);
  run.errorText =
      "Answers from " + run.senderCall + " are not checked until " +
      untilText + "\n";
  run.facts.guessSeen = true;
  run.facts.addWhy("an answer from " + run.senderCall +
                   ", locked for guessing until " + untilText +
                   ", is not checked");
  return true;
}

void noteAnswer(RunContext& run, GuessGuard& guard, bool unfitting,
                bool fitted) {
  if (fitted) {
    // The state is written only if there was something to forget, so a sender whose answers fit
    // causes no writing.
    if (forgetCall(&guard.entries, run.senderCall)) saveState(run, guard);
    return;
  }
  // With neither flag set there was no answer to judge, and the count stays as it is.
  if (!unfitting) return;
  const GuessEntry entry =
      noteUnfittingAnswer(&guard.entries, run.senderCall, guard.now);
  run.facts.guessSeen = true;
  run.facts.addWhy("the answer from " + run.senderCall +
                   " fits none of its user lines (" +
                   std::to_string(entry.count) + " of " +
                   std::to_string(kUnfittingAnswerLimit) + " within 24 hours)");
  // The test is for equality, so only the answer that reaches the limit sets newLock, and the
  // sysop is told once per lock.
  if (entry.count == kUnfittingAnswerLimit && entry.lockedUntil > guard.now &&
      entry.lockedUntil != 0) {
    guard.newLock = entry;
    run.facts.addWhy(run.senderCall + " is locked for guessing: its answers "
                     "are not checked until " + utcMinuteText(entry.lockedUntil));
  }
  saveState(run, guard);
}

void sendLockNotice(RunContext& run, const GuessGuard& guard) {
  if (!guard.newLock || !run.spool) return;
  const GuessEntry& entry = *guard.newLock;
  const std::string until = utcMinuteText(entry.lockedUntil);
  // The mark is taken before the envelope is written, since completeMessage needs the place where
  // this message began.
  const SpoolMark mark = markSpool(run);
  writeEnvelopeTo(run, run.sysopCall, run.ownBbs);
  File& spool = *run.spool;
  spool.write("Answers from " + entry.call + " locked until " + until +
              "\n\n");
  spool.write(std::to_string(kUnfittingAnswerLimit) + " answers from " +
              entry.call + " fitted none of its user lines within 24 hours:\n"
              "someone may be guessing its key letters. Its answers are not\n"
              "checked until " + until + ". \"kolvexctl unlock " + entry.call +
              "\" clears the lock.\n/EX\n");
  (void)completeMessage(run, mark);
}

}  // namespace kolvex
