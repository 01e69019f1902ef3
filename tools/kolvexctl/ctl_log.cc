/*
 * Writes log lines through Log, with a text the caller prints in place of the console, and builds
 * the name="value" fields of such lines. The system log and the error text belong to the caller
 * and must outlive the CtlLog that refers to them.
 */
#include "tools/kolvexctl/ctl_log.h"

#include "platform/console.h"

namespace kolvex::ctl {

namespace {

// Standard error as a text the caller prints.
class TextConsole : public Console {
 public:
  explicit TextConsole(std::string* text) : text_(text) {}
  void write(std::string_view text) override { text_->append(text); }

 private:
  std::string* text_;
};

}  // namespace

CtlLog::CtlLog(SystemLog& system, std::string filePath, std::string* errors)
    : system_(system), filePath_(std::move(filePath)), errors_(errors) {}

void CtlLog::write(LogPriority priority, std::string_view line) {
  TextConsole errors(errors_);
  Log log(system_, errors, filePath_);
  log.write(kLogIdent, priority, line);
}

std::string logText(std::string_view name, std::string_view text) {
  std::string field = " ";
  field += name;
  field += "=\"";
  field += printableText(text);
  field += '"';
  return field;
}

std::string uploadLogFields(const StoredUpload& upload) {
  // logText begins each field with a space; the first field drops it, since it opens the text.
  std::string fields = logText("upload", upload.stem).substr(1);
  if (upload.totalParts > 0) {
    fields += logText("file", upload.fileName);
    fields += " bytes=" + std::to_string(upload.fileSize);
    fields += " parts=" + std::to_string(upload.totalParts);
  }
  fields += " present=" + std::to_string(upload.parts.size());
  return fields;
}

}  // namespace kolvex::ctl
