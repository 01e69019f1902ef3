/*
 * Runs the tool over files held in memory and turns what it wrote into names, zips, text and JSON.
 * Inputs go through PageCore into PageHost; run() empties the outputs and the former result, hands
 * the host and two consoles to runTool, then copies the bytes and time of each written file into
 * result_. resultJson, fileZip, partsZip and partsText read result_ alone, so they tell of the
 * last run. Inputs stay from run to run until one of the same name replaces them or clear() drops
 * them. File times live beside the memory files, in objects shared between the open handles and
 * the path table.
 */
#include "web/page_core.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/dos_path.h"
#include "tools/kolvex7p/host_files.h"
#include "tools/kolvex7p/host_names.h"
#include "tools/kolvex7p/output_directory.h"
#include "tools/kolvex7p/zip_writer.h"

namespace kolvex::page {

namespace {

// An open file of TimedMemoryFileSystem: the memory file, and its time.
class TimedHandle : public FileHandle {
 public:
  // `time` is the same object that times_ holds for the path, so a time set through the handle
  // shows in fileTime() at once, and still does after a rename, which moves the pointer and not
  // the value.
  TimedHandle(std::unique_ptr<FileHandle> file,
              std::shared_ptr<std::time_t> time)
      : file_(std::move(file)), time_(std::move(time)) {}

  IoStatus read(char* data, size_t size, size_t* count) override {
    return file_->read(data, size, count);
  }
  // Writing leaves the time alone; only setModificationTime changes it.
  IoStatus write(const char* data, size_t size) override {
    return file_->write(data, size);
  }
  IoStatus seek(int64_t offset) override { return file_->seek(offset); }
  IoStatus size(int64_t* bytes) override { return file_->size(bytes); }
  IoStatus truncate(int64_t bytes) override { return file_->truncate(bytes); }
  IoStatus sync() override { return IoStatus::success(); }
  IoStatus modificationTime(std::time_t* time) override {
    *time = *time_;
    return IoStatus::success();
  }
  IoStatus setModificationTime(std::time_t time) override {
    *time_ = time;
    return IoStatus::success();
  }

 private:
  std::unique_ptr<FileHandle> file_;
  std::shared_ptr<std::time_t> time_;
};

// The output directory as the tool holds it: the host's own files.
class OutputView : public FileSystem {
 public:
  // Holds a reference and owns nothing: the file system must outlive the view.
  explicit OutputView(FileSystem& files) : files_(files) {}
  IoStatus open(std::string_view path, OpenMode mode,
                std::unique_ptr<FileHandle>* file) override {
    return files_.open(path, mode, file);
  }
  bool exists(std::string_view path) override { return files_.exists(path); }
  IoStatus remove(std::string_view path) override {
    return files_.remove(path);
  }
  IoStatus rename(std::string_view from, std::string_view to) override {
    return files_.rename(from, to);
  }
  IoStatus replace(std::string_view from, std::string_view to) override {
    return files_.replace(from, to);
  }
  IoStatus syncDirectory(std::string_view path) override {
    return files_.syncDirectory(path);
  }
  std::string hostPath(std::string_view path) override {
    return files_.hostPath(path);
  }

 private:
  FileSystem& files_;
};

// Standard output and error of one run, kept in the order written.
class MessageConsole : public Console {
 public:
  // The two consoles of a run share one `messages` vector and differ only in `error`, which is how
  // the order between the two streams is kept.
  MessageConsole(std::vector<PageResult::Message>& messages, bool error)
      : messages_(messages), error_(error) {}
  void write(std::string_view text) override {
    // Text joins the last message while the stream stays the same: out "a", out "b", err "c", out
    // "d" become "ab", "c", "d". A line written in pieces to one stream is thus whole again when
    // messageJson judges it.
    if (!messages_.empty() && messages_.back().error == error_) {
      messages_.back().text.append(text);
    } else {
      messages_.push_back({error_, std::string(text)});
    }
  }

 private:
  std::vector<PageResult::Message>& messages_;
  bool error_;
};

// These words are the "kind" values in resultJson, so a change here changes what the page's script
// receives.
const char* kindName(tool::WrittenFile::Kind kind) {
  switch (kind) {
    case tool::WrittenFile::Kind::kDecoded:
      return "decoded";
    case tool::WrittenFile::Kind::kReport:
      return "report";
    case tool::WrittenFile::Kind::kPart:
      return "part";
    case tool::WrittenFile::Kind::kCorrection:
      return "correction";
  }
  return "";
}

// The name to offer a download under: one that every system can hold.
std::string safeName(const std::string& name) {
  // An empty string stands for a refused name; callers store it as it is, and run() and resultJson
  // test for it.
  return tool::isSafeOutputName(name, tool::PathStyle::kWindows)
             ? name
             : std::string();
}

// The length of the UTF-8 sequence at `at`, or 0 when none starts there.
size_t utf8Length(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char lead = byte(at);
  size_t length = 0;
  // Leads C0 and C1 could only begin overlong forms, and those past F4 only code points out of
  // range, so they keep length 0, as do ASCII and continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  // A sequence cut short by the end of the text is refused here, before the bytes after the lead
  // are read.
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  // No overlong forms, surrogates or code points past U+10FFFF.
  const unsigned char second = byte(at + 1);
  // The second byte alone decides these: E0 9F BF would be U+07FF, which fits in two bytes, ED A0
  // 80 is the surrogate U+D800, F0 8F BF BF would be U+FFFF, which fits in three, and F4 90 80 80
  // would be U+110000.
  if (lead == 0xE0 && second < 0xA0) return 0;
  if (lead == 0xED && second > 0x9F) return 0;
  if (lead == 0xF0 && second < 0x90) return 0;
  if (lead == 0xF4 && second > 0x8F) return 0;
  return length;
}

// The archive, or nothing when a zip cannot hold the entries.
std::string zipOf(const std::vector<tool::ZipEntry>& entries) {
  std::string archive;
  return tool::writeZip(entries, &archive) ? archive : std::string();
}

// A file name as the page shows and downloads it: as the Windows tool
// names its files, bytes that are no UTF-8 read as code page 437.
std::string nameJson(const std::string& name) {
  // The conversion must come before jsonString, which would read a stray byte as Latin-1: 0x84 has
  // to become "ä" here, not U+0084.
  return jsonString(tool::nameAsUtf8(name));
}

// The tool's messages as the Windows tool shows them on its console: each
// line that is no UTF-8 read as code page 437, so a message names a file as
// its download does.
std::string messageJson(std::string_view text) {
  std::string shown;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // The newline stays with its line, and a last line without one takes the rest, so each pass
    // removes at least one byte and the loop ends.
    const size_t length = end == std::string_view::npos ? text.size() : end + 1;
    shown += tool::nameAsUtf8(text.substr(0, length));
    text.remove_prefix(length);
  }
  return jsonString(shown);
}

}  // namespace

// --- TimedMemoryFileSystem ---------------------------------------------

IoStatus TimedMemoryFileSystem::open(std::string_view path, OpenMode mode,
                                     std::unique_ptr<FileHandle>* file) {
  // The memory file system opens the file first; on failure no time entry is made or changed.
  const IoStatus status = files_.open(path, mode, file);
  if (!status.ok()) return status;
  auto time = times_.find(path);
  if (time == times_.end()) {
    // Zero means "no time yet", which fileTime() reports as 0.
    time = times_.emplace(std::string(path), std::make_shared<std::time_t>(0))
               .first;
  } else if (mode == OpenMode::kWrite) {
    // Opening for writing gives the path a new time object instead of zeroing the old one: handles
    // opened earlier keep the former object, and a time set through them no longer reaches this
    // path.
    time->second = std::make_shared<std::time_t>(0);
  }
  *file = std::make_unique<TimedHandle>(std::move(*file), time->second);
  return status;
}

IoStatus TimedMemoryFileSystem::remove(std::string_view path) {
  const IoStatus status = files_.remove(path);
  // The time goes only when the file did, so a later file of the same name does not inherit it.
  if (status.ok()) {
    const auto time = times_.find(path);
    if (time != times_.end()) times_.erase(time);
  }
  return status;
}

IoStatus TimedMemoryFileSystem::rename(std::string_view from,
                                       std::string_view to) {
  // The file moves first and its time follows only on success, so a failed rename leaves both as
  // they were.
  const IoStatus status = files_.rename(from, to);
  if (status.ok()) moveTime(from, to);
  return status;
}

IoStatus TimedMemoryFileSystem::replace(std::string_view from,
                                        std::string_view to) {
  const IoStatus status = files_.replace(from, to);
  if (status.ok()) moveTime(from, to);
  return status;
}

// A path for display, such as "/page/out/test.zip"; PageHost does not find written files under it,
// since it looks paths up among the inputs only.
std::string TimedMemoryFileSystem::hostPath(std::string_view path) {
  return std::string(kPageDirectory) + "/out/" + std::string(path);
}

FileTime TimedMemoryFileSystem::fileTime(std::string_view path) const {
  const auto time = times_.find(path);
  // A stored 0 is answered before the conversion, which would otherwise turn it into the date of
  // the epoch.
  if (time == times_.end() || *time->second == 0) return 0;
  return fileTimeFromHostTime(*time->second);
}

void TimedMemoryFileSystem::clear() {
  files_.clear();
  times_.clear();
}

void TimedMemoryFileSystem::moveTime(std::string_view from,
                                     std::string_view to) {
  // The pointer is copied before the entry is erased and stored again after, so the time survives
  // even when `from` and `to` are equal. With no entry for `from` the target gets a fresh 0, not
  // the time of the file it replaced.
  const auto time = times_.find(from);
  std::shared_ptr<std::time_t> moved =
      time == times_.end() ? std::make_shared<std::time_t>(0) : time->second;
  if (time != times_.end()) times_.erase(time);
  times_.insert_or_assign(std::string(to), std::move(moved));
}

// --- PageHost ------------------------------------------------------------

void PageHost::addInput(const std::string& name, std::string bytes,
                        FileTime time, int64_t declaredSize) {
  Input input{std::make_shared<std::string>(std::move(bytes)), time,
              declaredSize, inputs_.size() + 1};
  // The key is the full path, such as "/page/mail.txt", and lookups compare it exactly. A second
  // input of the same name replaces the first.
  inputs_.insert_or_assign(
      tool::joinHostPath(pathStyle(), kPageDirectory, name), std::move(input));
}

void PageHost::clear() {
  inputs_.clear();
  outputs_.clear();
}

// The pointer leads into inputs_ and holds only until that entry is replaced or cleared. *error is
// set only when the result is null.
const PageHost::Input* PageHost::findInput(const std::string& path,
                                           int64_t maxBytes,
                                           std::string* error) const {
  const auto input = inputs_.find(path);
  if (input == inputs_.end()) {
    *error = "No such file or directory";
    return nullptr;
  }
  // Both sizes count: a file too large may come with no bytes at all, so only declaredSize shows
  // it. With a limit of 268435456, a declared 268435457 is refused although the bytes are empty.
  if (input->second.declaredSize > maxBytes ||
      static_cast<int64_t>(input->second.bytes->size()) > maxBytes) {
    *error = "larger than " + std::to_string(maxBytes) + " bytes";
    return nullptr;
  }
  return &input->second;
}

bool PageHost::readFile(const std::string& path, int64_t maxBytes,
                        tool::HostFile* file, std::string* error) {
  const Input* input = findInput(path, maxBytes, error);
  if (input == nullptr) return false;
  // A copy, so the caller may change or keep it without touching the input, which later runs can
  // read again.
  file->bytes = *input->bytes;
  file->time = input->time;
  file->identity = {0, input->number};
  return true;
}

// Differs from readFile in that file->bytes is not filled: the contents come through *stream and
// their length through *size.
bool PageHost::openFile(const std::string& path, int64_t maxBytes,
                        tool::HostFile* file, int64_t* size,
                        std::unique_ptr<File>* stream, std::string* error) {
  const Input* input = findInput(path, maxBytes, error);
  if (input == nullptr) return false;
  file->time = input->time;
  file->identity = {0, input->number};
  *size = static_cast<int64_t>(input->bytes->size());
  *stream = std::make_unique<File>(
      std::make_unique<MemoryFileHandle>(input->bytes), OpenMode::kRead,
      Translation::kBinary, kStreamBufferSize);
  return true;
}

bool PageHost::readStandardInput(int64_t, tool::HostFile*,
                                 std::string* error) {
  *error = "the page has no standard input";
  return false;
}

// Knows inputs only; a file the tool has written is not found here.
bool PageHost::isRegularFile(const std::string& path) {
  return inputs_.find(path) != inputs_.end();
}

IoStatus PageHost::listDirectory(const std::string& path,
                                 std::vector<std::string>* names) {
  // Emptied on failure too, so no names from an earlier call remain.
  names->clear();
  if (isDirectory(path)) return IoStatus::success();
  return IoStatus::failure(IoCode::kNotFound,
                           path + ": No such file or directory");
}

// The same pair that readFile and openFile put in file->identity, so the answers can be compared.
std::optional<tool::FileIdentity> PageHost::identityOf(
    const std::string& path) {
  const auto input = inputs_.find(path);
  if (input == inputs_.end()) return std::nullopt;
  return tool::FileIdentity{0, input->second.number};
}

bool PageHost::isDirectory(const std::string& path) {
  // An exact comparison: "/page" is a directory, "/page/" is not.
  return path == kPageDirectory;
}

// The directory asked for is ignored: every view is onto the same outputs_, so files written
// through one are seen through another. The views must not outlive this host.
std::unique_ptr<FileSystem> PageHost::openDirectory(const std::string&) {
  return std::make_unique<OutputView>(outputs_);
}

// --- PageCore --------------------------------------------------------------

void PageCore::clear() {
  host_.clear();
  result_ = PageResult();
}

// The reference returned is to result_ itself, so the next run() or clear() overwrites what the
// caller sees.
const PageResult& PageCore::run(const std::vector<std::string>& arguments) {
  result_ = PageResult();
  // Files of the last run must go first, or the tool would meet them in its output directory.
  // Their bytes were already copied into the former result.
  host_.outputs().clear();
  MessageConsole out(result_.messages, false);
  MessageConsole err(result_.messages, true);
  std::vector<tool::WrittenFile> written;
  tool::ToolIo io{host_, out, err, false, kPageDirectory};
  // runTool reports its files through this list, from which the result is built, so it has to be
  // set before the call.
  io.written = &written;
  result_.exitCode = tool::runTool(arguments, io);

  for (tool::WrittenFile& file : written) {
    PageFile page;
    page.bytes = host_.outputs().fileText(file.name);
    page.time = host_.outputs().fileTime(file.name);
    page.download = safeName(file.name);
    if (file.kind == tool::WrittenFile::Kind::kDecoded) {
      // The suffix is added to the whole name, extension included: "test.zip" gives
      // "test.zip.zip".
      page.zipName = safeName(file.name + ".zip");
    }
    // The first part with a usable name settles both names for the set: "TOOL.P01" is cut to
    // "TOOL" and gives "TOOL-parts.zip" and "TOOL-parts.txt".
    if (file.kind == tool::WrittenFile::Kind::kPart &&
        result_.partsZipName.empty()) {
      const std::string base(cutAtFirstDot(file.name));
      result_.partsZipName = safeName(base + "-parts.zip");
      result_.partsTextName = safeName(base + "-parts.txt");
    }
    // Moved last, because the lines above still read file.name and file.kind.
    page.written = std::move(file);
    result_.files.push_back(std::move(page));
  }
  return result_;
}

// "index" is the place in result_.files that fileZip() takes. A file without a time gets "" for
// it, and "parts" is left out when there is no name for the parts' zip.
std::string PageCore::resultJson() const {
  std::string json = "{\"exit\":" + std::to_string(result_.exitCode) +
                     ",\"messages\":[";
  for (size_t i = 0; i < result_.messages.size(); ++i) {
    const PageResult::Message& message = result_.messages[i];
    json += std::string(i ? "," : "") + "{\"err\":" +
            (message.error ? "true" : "false") +
            ",\"text\":" + messageJson(message.text) + "}";
  }
  json += "],\"files\":[";
  for (size_t i = 0; i < result_.files.size(); ++i) {
    const PageFile& file = result_.files[i];
    json += std::string(i ? "," : "") + "{\"index\":" + std::to_string(i) +
            ",\"kind\":\"" + kindName(file.written.kind) + "\"" +
            ",\"name\":" + nameJson(file.written.name) +
            ",\"size\":" + std::to_string(file.bytes.size()) +
            ",\"time\":" +
            jsonString(file.time ? tool::formatFileTime(file.time) : "") +
            ",\"title\":" + jsonString(file.written.title) +
            ",\"address\":" + jsonString(file.written.address) +
            ",\"download\":" + nameJson(file.download) +
            ",\"zip\":" + nameJson(file.zipName) + "}";
  }
  json += "]";
  if (!result_.partsZipName.empty()) {
    json += ",\"parts\":{\"zip\":" + nameJson(result_.partsZipName) +
            ",\"text\":" + nameJson(result_.partsTextName) + "}";
  }
  return json + "}";
}

std::string PageCore::fileZip(size_t index) const {
  // An index out of range gives the same empty string as a zip that could not be written.
  if (index >= result_.files.size()) return "";
  const PageFile& file = result_.files[index];
  return zipOf({{file.written.name, file.bytes, file.time}});
}

std::string PageCore::partsZip() const {
  std::vector<tool::ZipEntry> entries;
  for (const PageFile& file : result_.files) {
    // Other kinds are passed over; the parts keep the order in which the tool reported them.
    if (file.written.kind != tool::WrittenFile::Kind::kPart) continue;
    entries.push_back({file.written.name, file.bytes, file.time});
  }
  return zipOf(entries);
}

std::string PageCore::partsText() const {
  // Gathered first because each title gives the total: the first of three reads "Title: TOOL.P01
  // (message 1 of 3)".
  std::vector<const PageFile*> parts;
  for (const PageFile& file : result_.files) {
    if (file.written.kind == tool::WrittenFile::Kind::kPart) {
      parts.push_back(&file);
    }
  }
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    text += "Title: " + parts[i]->written.title + " (message " +
            std::to_string(i + 1) + " of " + std::to_string(parts.size()) +
            ")\n";
    text += parts[i]->bytes;
    text += "\n";
  }
  return text;
}

std::string jsonString(std::string_view text) {
  std::string json = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == '"' || byte == '\\') {
      json += '\\';
      json += static_cast<char>(byte);
      ++i;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", byte);
      json += escape;
      ++i;
    } else if (byte < 0x80) {
      json += static_cast<char>(byte);
      // A valid sequence is copied whole and skipped whole, so its continuation bytes are never
      // judged by themselves.
      ++i;
    } else if (const size_t length = utf8Length(text, i)) {
      json.append(text.substr(i, length));
      i += length;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", byte);
      json += escape;
      ++i;
    }
  }
  return json + "\"";
}

}  // namespace kolvex::page
