// kolvex-7p for the page in a browser: the tool's own command run over the
// files the user gave the page, held in memory, with every file it wrote
// kept in memory for the page to offer as a download. Nothing here knows
// of a browser; web/page_entry.cc hands it to the page's script.
#ifndef KOLVEX_WEB_PAGE_CORE_H_
#define KOLVEX_WEB_PAGE_CORE_H_

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_time.h"
#include "platform/file_system.h"
#include "platform/memory_file_system.h"
#include "tools/kolvex7p/tool.h"
#include "tools/kolvex7p/tool_host.h"

namespace kolvex::page {

// The directory the page's commands run in: the inputs are read from it,
// the outputs land in a directory of their own, empty at each run.
inline constexpr char kPageDirectory[] = "/page";

// Files in memory that keep their modification times, as a directory on a
// disk does: a decoded file keeps the time stamp its parts give.
class TimedMemoryFileSystem : public FileSystem {
 public:
  IoStatus open(std::string_view path, OpenMode mode,
                std::unique_ptr<FileHandle>* file) override;
  bool exists(std::string_view path) override { return files_.exists(path); }
  IoStatus remove(std::string_view path) override;
  IoStatus rename(std::string_view from, std::string_view to) override;
  IoStatus replace(std::string_view from, std::string_view to) override;
  IoStatus syncDirectory(std::string_view) override {
    return IoStatus::success();
  }
  std::string hostPath(std::string_view path) override;

  std::string fileText(std::string_view path) const {
    return files_.fileText(path);
  }
  // The file's time as a fileTime; 0 when it has none.
  FileTime fileTime(std::string_view path) const;
  void clear();

 private:
  void moveTime(std::string_view from, std::string_view to);

  MemoryFileSystem files_;
  std::map<std::string, std::shared_ptr<std::time_t>, std::less<>> times_;
};

// The host the tool sees in the page: the inputs the page was given, and
// one output directory in memory.
class PageHost : public tool::ToolHost {
 public:
  // An input at kPageDirectory/`name`. `declaredSize` is the file's size
  // as the browser knows it; a file larger than the tool reads is handed
  // over without its bytes.
  void addInput(const std::string& name, std::string bytes, FileTime time,
                int64_t declaredSize);
  void clear();
  TimedMemoryFileSystem& outputs() { return outputs_; }

  bool readFile(const std::string& path, int64_t maxBytes,
                tool::HostFile* file, std::string* error) override;
  // A stream over the input's bytes, not a copy of them.
  bool openFile(const std::string& path, int64_t maxBytes,
                tool::HostFile* file, int64_t* size,
                std::unique_ptr<File>* stream, std::string* error) override;
  // The page has no standard input.
  bool readStandardInput(int64_t maxBytes, tool::HostFile* file,
                         std::string* error) override;
  std::optional<tool::FileIdentity> identityOf(
      const std::string& path) override;
  bool isDirectory(const std::string& path) override;
  bool isRegularFile(const std::string& path) override;
  // The page's directory lists nothing: its inputs are named one by one.
  IoStatus listDirectory(const std::string& path,
                         std::vector<std::string>* names) override;
  std::unique_ptr<FileSystem> openDirectory(
      const std::string& directory) override;
  int processId() override { return 1; }
  tool::PathStyle pathStyle() const override {
    return tool::PathStyle::kPosix;
  }
  // A page's downloads may land on any system, Windows among them.
  tool::PathStyle nameStyle() const override {
    return tool::PathStyle::kWindows;
  }

 private:
  struct Input {
    std::shared_ptr<std::string> bytes;
    FileTime time = 0;
    int64_t declaredSize = 0;
    uint64_t number = 0;  // its identity
  };
  // The input at `path` when it is there and holds at most `maxBytes`;
  // else none, and *error says why.
  const Input* findInput(const std::string& path, int64_t maxBytes,
                         std::string* error) const;

  std::map<std::string, Input, std::less<>> inputs_;
  TimedMemoryFileSystem outputs_;
};

// What one command did: the tool's exit code and messages, and the files it
// wrote, each with the names the page may offer it under.
struct PageFile {
  tool::WrittenFile written;
  std::string bytes;
  FileTime time = 0;
  std::string download;  // the name to download it under; "" when unsafe
  std::string zipName;   // a decoded file's .zip with its time; "" for none
};

struct PageResult {
  int exitCode = 0;
  struct Message {
    bool error = false;  // written to standard error
    std::string text;
  };
  std::vector<Message> messages;
  std::vector<PageFile> files;
  std::string partsZipName;   // encode: every part in one .zip
  std::string partsTextName;  // encode: every part, with its title, in one text
};

class PageCore {
 public:
  void addInput(const std::string& name, std::string bytes, FileTime time,
                int64_t declaredSize) {
    host_.addInput(name, std::move(bytes), time, declaredSize);
  }
  void clear();

  // Runs kolvex-7p with `arguments`, the paths in them naming inputs.
  const PageResult& run(const std::vector<std::string>& arguments);
  const PageResult& result() const { return result_; }

  // The result as JSON for the page's script (the bytes apart).
  std::string resultJson() const;
  // A .zip of the file (with its DOS time), of every part of the run, and
  // the text of every part in turn, each under its title.
  std::string fileZip(size_t index) const;
  std::string partsZip() const;
  std::string partsText() const;

 private:
  PageHost host_;
  PageResult result_;
};

// `text` as a JSON string; bytes that are no UTF-8 are taken as Latin-1.
std::string jsonString(std::string_view text);

}  // namespace kolvex::page

#endif  // KOLVEX_WEB_PAGE_CORE_H_
