/*
 * Checks kolvex.cfg and reports, line by line, the values a run takes from it and what is wrong
 * with them. checkKolvexConfig reads the file as numbered pieces; the first ones that are no
 * comments go in order to SettingChecker, which fills one Settings object, and the later ones are
 * checked as user lines. Position alone decides what a line means, so one line too many or too few
 * shifts all that follow, and many of the messages hint at that. The settings gathered last serve
 * to work out the parts of a sample file.
 */
#include "tools/kolvexctl/check_config.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "driver/access_check.h"
#include "driver/header_fields.h"
#include "driver/part_size.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/host.h"
#include "platform/run_lock.h"
#include "platform/system_log.h"
#include "server/run_context.h"
#include "sevenplus/part_plan.h"
#include "tools/kolvexctl/config_words.h"

namespace kolvex::ctl {

namespace {

// The name shown in reports. The file itself is opened through kConfigurationPath.
constexpr char kFile[] = "kolvex.cfg";
constexpr int32_t kMegabyte = 1 << 20;
// A kolvex.cfg is a few dozen lines; beyond this many pieces the rest is
// not looked at, so that a check of any file ends soon.
constexpr size_t kMaxPieces = 1000000;

enum class Kind {
  kNumber,
  kSpoolPath,
  kFileDirectory,
  kOwnBbs,
  kStorage,
  kSysop
};

// `low` and `high` are inclusive and are read for kNumber alone; the other kinds leave them at 0.
struct SettingShape {
  const char* name;
  Kind kind;
  int64_t low = 0;
  int64_t high = 0;
};
// The order is the order of the lines in the file: setting n is described at index n - 1, so
// moving a row changes which line it checks.
constexpr SettingShape kSettingShapes[kSettingCount] = {
    {"messages per spool file", Kind::kNumber, 0, 32767},
    {"part size", Kind::kNumber, 0, INT32_MAX},
    {"least part size", Kind::kNumber, 0, INT32_MAX},
    {"spool file", Kind::kSpoolPath},
    {"file directory", Kind::kFileDirectory},
    {"own BBS call", Kind::kOwnBbs},
    {"storage directory", Kind::kStorage},
    {"queue limit", Kind::kNumber, 0, 32767},
    {"sysop", Kind::kSysop},
};

std::string settingLabel(int number) {
  return "setting " + std::to_string(number) + ", " +
         kSettingShapes[number - 1].name;
}

// Checks one setting line: reports the value a run takes from it, then
// what is wrong with it.
class SettingChecker {
 public:
  // Keeps references to both arguments, so they must outlive the checker.
  SettingChecker(const CheckSetup& setup, CheckReport& report)
      : setup_(setup), report_(report) {}

  // The number, line and text are stored first because value() and problem() build their messages
  // from them. `text_` is a view of the line's text, so it holds only as long as `line` does.
  // `settings` gathers the values over successive calls.
  void check(int number, const NumberedLine& line, Settings& settings) {
    number_ = number;
    line_ = line.lineNumber;
    text_ = lineContent(line.text);
    parseSettingLine(number, line.text, &settings);
    switch (kSettingShapes[number - 1].kind) {
      case Kind::kNumber:
        // Numbers return without checkOneWord, since checkNumber already judges the whole text:
        // "10 20" is reported there as not a number.
        checkNumber(kSettingShapes[number - 1], numberSetting(settings));
        return;
      case Kind::kSpoolPath:
        value(quoted(settings.spoolPath));
        checkSpoolPath(settings.spoolPath);
        break;
      case Kind::kFileDirectory:
        value(quoted(writtenFileDirectory()));
        checkFileDirectory(settings.fileDirectory);
        break;
      case Kind::kOwnBbs:
        // Only the call counts: HOMEBBS.REGION gives HOMEBBS, on purpose.
        value(quoted(settings.ownBbs));
        checkCall(settings.ownBbs);
        return;
      case Kind::kStorage:
        value(quoted(settings.storageDirectory));
        checkStorage(settings.storageDirectory);
        break;
      case Kind::kSysop:
        value(quoted(settings.sysopCall));
        checkSysop(settings.sysopCall);
        break;
    }
    // Reached for the two directories, the spool file and the sysop. The own BBS call returns
    // earlier, because text after its call is accepted.
    checkOneWord();
  }

 private:
  void value(const std::string& text) {
    report_.value(kFile, line_, settingLabel(number_) + ": " + text);
  }
  void problem(const std::string& text) {
    report_.problem(kFile, line_, settingLabel(number_) + ": " + text);
  }
  std::string_view firstWord() const {
    const std::vector<std::string_view> words = splitWords(text_);
    return words.empty() ? std::string_view() : words[0];
  }
  // The file directory as the sysop wrote it, cut where kolvex cuts it
  // (kolvex takes it in upper case).
  std::string_view writtenFileDirectory() const {
    const std::string_view word = firstWord();
    // Without a separator the search gives npos, and the minimum then keeps the whole word.
    // "/a/b/" gives "/a/b", while "/a/b" gives "/a".
    return word.substr(0, std::min(lastSeparator(word), word.size()));
  }

  int64_t numberSetting(const Settings& settings) const {
    switch (number_) {
      case 1:
        return settings.messagesPerSpool;
      case 2:
        return settings.partSize;
      case 3:
        return settings.minPartSize;
      // Setting 8, the one number left.
      default:
        return settings.queueLimit;
    }
  }

  void checkNumber(const SettingShape& shape, int64_t read) {
    std::string shown = std::to_string(read);
    if (read == 0 && number_ == 1) shown += " (no overflow files)";
    if (read == 0 && number_ == 8) shown += " (no limit)";
    value(shown);
    const std::string reads = ": kolvex reads " + std::to_string(read);
    // Handled before the parse, as an empty line would otherwise be reported as not being a
    // number, which hides the real trouble: it uses up a setting's place.
    if (text_.empty()) {
      problem("an empty line counts as this setting, which reads as " +
              std::to_string(read) +
              "; remove it, or every setting after it is shifted");
      return;
    }
    // Three outcomes are told apart. Text that begins with a number but goes on, such as "12x", is
    // taken for a slip within the line; text that does not begin with one probably belongs to
    // another line and gets the shift hint; a true number is held against the range, so for
    // setting 1 32767 passes and 32768 is reported.
    const std::optional<int64_t> exact = exactNumber(text_);
    if (!exact && startsWithNumber(text_)) {
      problem(quoted(text_) + " is not a number" + reads);
    } else if (!exact) {
      problem(quoted(text_) + " is not a number" + reads + "; it looks like " +
              shapeName(shapeOf(text_)) + std::string(kShiftHint));
    } else if (*exact < shape.low || *exact > shape.high) {
      problem(quoted(text_) + " is out of range (" + std::to_string(shape.low) +
              " to " + std::to_string(shape.high) + ")" + reads);
    }
  }

  // A number where a path or a call belongs was meant for another line.
  bool looksShifted(Shape unexpected) {
    // Returns true only after it has reported the problem, so a caller can stop there and not add
    // complaints about a path that was never meant as one.
    if (shapeOf(text_) != unexpected) return false;
    problem(quoted(text_) + " looks like " + shapeName(unexpected) +
            std::string(kShiftHint));
    return true;
  }

  void checkSpoolPath(const std::string& spoolPath) {
    if (spoolPath.empty()) {
      problem("empty: no run can open a spool file, and every run exits 1");
      return;
    }
    if (looksShifted(Shape::kNumber)) return;
    const std::string_view directory = directoryPart(spoolPath);
    // When the directory part is as long as the whole path, nothing follows the last separator and
    // there is no file name.
    if (directory.size() == spoolPath.size()) {
      problem("names a directory, not a file");
      return;
    }
    // Only the directory part is searched, so a file name with an extension passes.
    if (directory.find('.') != std::string_view::npos) {
      problem(
          "the directory holds a '.': every run only answers the sysop "
          "\"Setting 4 holds a '.'\"");
      return;
    }
    const std::string label = settingLabel(number_);
    // The directory is checked for writing as well as the file, since the spool file and its lock
    // may still have to be created there.
    checkDirectory(setup_, kFile, line_, label, directory,
                   Need::kWriteDirectory, report_);
    checkFileIfThere(setup_, kFile, line_, label, spoolPath, Need::kWriteFile,
                     report_);
    // Every run takes the lock beside the spool file, and exits 1 when it
    // is no regular file.
    checkFileIfThere(setup_, kFile, line_, label + ", its lock file",
                     lockPathFor(spoolPath), Need::kWriteFile, report_);
  }

  void checkFileDirectory(const std::string& fileDirectory) {
    // Messages quote the word as written, while the checks for a '.' and for access use the parsed
    // directory.
    const std::string_view word = firstWord();
    if (word.empty()) {
      problem(
          "empty: requests would be served from the top of the file "
          "system");
      return;
    }
    if (looksShifted(Shape::kNumber)) return;
    // A word with no separator at all is not cut, so it gets no message here. The word is known
    // not to be empty, which back() needs.
    if (lastSeparator(word) != std::string_view::npos &&
        !isSeparator(word.back())) {
      problem(quoted(word) +
              " does not end with '/': kolvex cuts it at its "
              "last separator to " +
              quoted(writtenFileDirectory()));
    }
    if (fileDirectory.find('.') != std::string::npos) {
      problem(
          "holds a '.': every run only answers the sysop "
          "\"Setting 5 holds a '.'\"");
      return;
    }
    checkDirectory(setup_, kFile, line_, settingLabel(number_), fileDirectory,
                   Need::kWriteDirectory, report_, writtenFileDirectory());
  }

  void checkStorage(const std::string& storage) {
    if (storage.empty()) {
      problem("empty: uploads would be stored in the current directory");
      return;
    }
    if (looksShifted(Shape::kNumber)) return;
    // The prefix is joined to the file name as it stands: with "/store/up" an upload would be
    // named "upNAME.P01" in /store.
    if (!isSeparator(storage.back())) {
      problem(
          "does not end with '/': it is a plain prefix, so uploads "
          "would be stored beside it as " +
          quoted(std::string(fileNamePart(storage)) + "NAME.P01"));
      return;
    }
    if (storage.find('.') != std::string::npos) {
      problem(
          "holds a '.': every run only answers the sysop "
          "\"Setting 7 holds a '.'\"");
      return;
    }
    checkDirectory(setup_, kFile, line_, settingLabel(number_), storage,
                   Need::kWriteDirectory, report_);
  }

  void checkCall(const std::string& call) {
    if (call.empty()) {
      // checkSysop shares this check, so the setting's number picks the wording: 6 is the own BBS,
      // otherwise it is the sysop.
      problem(number_ == 6
                  ? "empty: the line must begin with the BBS's call, without "
                    "a blank before it"
                  : "empty: replies to internal failures go to nobody");
      return;
    }
    // The path test runs only when the number test found nothing, so a line gets at most one such
    // message. The result is dropped because no further check depends on it.
    if (!looksShifted(Shape::kNumber)) (void)looksShifted(Shape::kPath);
  }

  void checkSysop(const std::string& sysopCall) {
    checkCall(sysopCall);
    const std::string_view word = firstWord();
    // A word longer than the parsed call shows that the parser shortened it.
    if (word.size() > sysopCall.size()) {
      problem(quoted(word) +
              " is longer than 9 characters: kolvex cuts it "
              "to " +
              quoted(sysopCall));
    }
  }

  void checkOneWord() {
    const std::vector<std::string_view> words = splitWords(text_);
    if (words.size() < 2) return;
    // The words are views into `text_`, so the distance between the pointers is the second word's
    // offset. For "/store/ old stuff" it is 8, and "old stuff" is quoted.
    problem("only the first word counts: " +
            quoted(text_.substr(
                static_cast<size_t>(words[1].data() - text_.data()))) +
            " is passed over");
  }

  const CheckSetup& setup_;
  CheckReport& report_;
  int number_ = 0;
  int line_ = 0;
  std::string_view text_;
};

// The parts a short request for a 1 MB file gets, computed as a run
// computes them.
void reportPartSizes(const CheckSetup& setup, const Settings& settings,
                     CheckReport& report) {
  // The host and console are stand-alone objects that exist only for this calculation, so nothing
  // the run context prints reaches the user.
  FixedHost host(0, {});
  CapturingConsole console;
  RunContext run(setup.fileSystem, host, console);
  run.partSize = settings.partSize;
  run.minPartSize = settings.minPartSize;
  computePartSize(run, 0);
  // computePartSize leaves a negative size when the settings allow no parts. The function must
  // return here, before that size reaches planParts.
  if (run.partSize < 0) {
    report.problem(kFile, 0,
                   "settings 2 and 3 give no parts: every request is "
                   "answered \"Part size setting gives no parts\"");
    return;
  }
  PartPlan plan;
  // The status is looked at only after the plan has been reported, so a plan with too many parts
  // shows its figures first and the note after them.
  const PlanStatus planned = planParts(run.partSize, kMegabyte, &plan);
  const std::string parts =
      std::to_string(plan.partCount) + " parts of " +
      std::to_string(plan.linesPerPart) + " lines (" +
      std::to_string(plan.partSize) + " bytes)";
  report.value(kFile, 0, "a 1 MB file goes to a short request as " + parts);
  if (planned == PlanStatus::kTooManyParts) {
    report.note(kFile, 0,
                "a 1 MB file needs more than " + std::to_string(kMaxPartCount) +
                    " parts: it is answered \"File to big\"");
  }
}

void checkUserLine(const CheckSetup& setup, const NumberedLine& line,
                   CheckReport& report) {
  const std::string_view text = lineContent(line.text);
  const std::vector<std::string_view> words = splitWords(text);
  // Blank lines among the users are passed over without a message, unlike a blank line among the
  // settings.
  if (words.empty()) return;
  const int at = line.lineNumber;
  // A single word that looks like a call is taken for an unfinished user line. Other single words,
  // and lines shaped like a number or a path, are taken for a setting that slid down.
  if (words.size() == 1 && looksLikeCall(words[0])) {
    report.problem(
        kFile, at,
        "the user line " + printableText(words[0]) + " has no key letters");
    return;
  }
  if (words.size() == 1 || shapeOf(text) != Shape::kWord) {
    report.problem(kFile, at,
                   quoted(text) +
                       " looks like a setting, not a user line "
                       "(call, key letters, directory)" +
                       std::string(kShiftHint));
    return;
  }
  // The key letters are a secret: only their number is shown.
  const UserLine user = parseUserLine(text);
  const std::string label = "user " + printableText(user.callSign);
  // The directory as written; kolvex takes it in upper case.
  std::string_view written = words.size() > 2 ? words[2] : std::string_view();
  // One trailing separator is dropped for display, so "/home/anna/" is shown as "/home/anna".
  if (!written.empty() && isSeparator(written.back())) {
    written.remove_suffix(1);
  }
  const std::string keys =
      label + ": " + std::to_string(user.keyLetters.size()) + " key letters, ";
  if (user.userDirectory.empty()) {
    report.value(kFile, at, keys + "no own directory");
    // An answer seen on the air fits again: this line opens everything.
    report.warning(kFile, at,
                   label +
                       ": key letters and no directory: with one fitting "
                       "answer, or one replayed from the air, he reaches "
                       "every file the server may read, from the root "
                       "(level 1), and joins uploads into any directory it "
                       "may write; give the line a directory of his own");
  } else {
    report.value(kFile, at, keys + "own directory " + quoted(written));
    // A '.' already makes the directory unusable, so access to it is not checked as well.
    if (user.userDirectory.find('.') != std::string::npos) {
      report.problem(kFile, at, label + ": the directory holds a '.'");
    } else {
      checkDirectory(setup, kFile, at, label, user.userDirectory,
                     Need::kWriteDirectory, report, written);
    }
  }
  if (words.size() > 3) {
    report.problem(kFile, at,
                   label + ": only three words count: " +
                       quoted(text.substr(static_cast<size_t>(words[3].data() -
                                                              text.data()))) +
                       " is passed over");
  }
}

// Lines of more than 78 characters are read in pieces of 79: the pieces
// of each line of the file, by its number.
std::map<int, int> piecesPerLine(const std::vector<NumberedLine>& lines) {
  std::map<int, int> pieces;
  // A new key starts at 0, so a line read in three pieces ends with the count 3 and an ordinary
  // line with 1.
  for (const NumberedLine& line : lines) ++pieces[line.lineNumber];
  return pieces;
}

void reportLongLine(const std::vector<NumberedLine>& lines, size_t first,
                    int pieces, CheckReport& report) {
  // The pieces of a line stand next to each other from `first` on, and `pieces` was counted over
  // the same list, so the loop stays within it.
  size_t characters = 0;
  for (size_t i = first; i < first + static_cast<size_t>(pieces); ++i) {
    characters += lines[i].length;
  }
  const int more = pieces - 1;
  report.problem(kFile, lines[first].lineNumber,
                 std::to_string(characters) +
                     " characters: kolvex reads 79 at a time, so the rest "
                     "counts as " +
                     std::to_string(more) +
                     (more == 1 ? " more line" : " more lines"));
}

}  // namespace

// Returns no value only when the file cannot be opened. Problems found later go to the report, and
// the settings are returned all the same.
std::optional<Settings> checkKolvexConfig(const CheckSetup& setup,
                                          CheckReport& report) {
  std::unique_ptr<File> file;
  const IoStatus opened =
      openFile(setup.fileSystem, kConfigurationPath, OpenMode::kRead,
               Translation::kText, kDefaultBufferSize, &file);
  if (!opened.ok()) {
    report.problem(kFile, 0,
                   "cannot be read: " + opened.detail +
                       "; every run exits 1 without a spool file");
    return std::nullopt;
  }
  checkFileIfThere(setup, kFile, 0, "the file itself", kConfigurationPath,
                   Need::kReadFile, report);
  checkDirectory(setup, kFile, 0,
                 "the server's directory, where runs write their work files",
                 "", Need::kWriteDirectory, report);
  const std::vector<NumberedLine> lines = readNumberedLines(*file, kMaxPieces);
  // A full list alone does not prove that anything is left, so one more character is tried: a file
  // of exactly 1000000 pieces is not called cut short. This must come before the file is closed.
  const bool cutShort =
      lines.size() == kMaxPieces && file->getChar() != File::kEof;
  (void)file->close();

  Settings settings;
  SettingChecker checker(setup, report);
  const std::map<int, int> pieces = piecesPerLine(lines);
  int settingsRead = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const NumberedLine& line = lines[i];
    // Only the first piece of a line reports its length, so a long line gives one message. The
    // test comes before comments are skipped, so long comments are reported too.
    if (!line.continued && pieces.at(line.lineNumber) > 1) {
      reportLongLine(lines, i, pieces.at(line.lineNumber), report);
    }
    if (line.comment) continue;
    // A continued piece uses up a setting's number like a line of its own, because kolvex counts
    // it that way. If setting 4 is read in two pieces, the second is checked as setting 5.
    if (settingsRead < kSettingCount) {
      checker.check(++settingsRead, line, settings);
    } else if (!line.continued) {
      checkUserLine(setup, line, report);
    }
  }
  for (int missing = settingsRead + 1; missing <= kSettingCount; ++missing) {
    report.problem(kFile, 0, settingLabel(missing) + ", is missing");
  }
  if (cutShort) {
    report.problem(kFile, 0,
                   "holds more than " + std::to_string(kMaxPieces) +
                       " lines; the rest was not checked");
  }
  // Runs last, once settings 2 and 3 have been parsed. Where a line was missing, the default value
  // in Settings is used.
  reportPartSizes(setup, settings, report);
  return settings;
}

}  // namespace kolvex::ctl
