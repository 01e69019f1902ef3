// The state of one server run, owned by the driver and handed to every
// handler.
#ifndef KOLVEX_SERVER_RUN_CONTEXT_H_
#define KOLVEX_SERVER_RUN_CONTEXT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/file.h"
#include "server/run_facts.h"

namespace kolvex {

class Console;
class FileSystem;
class Host;

struct RunContext {
  RunContext(FileSystem& fileSystem, Host& host, Console& console)
      : fileSystem(fileSystem), host(host), console(console) {}

  FileSystem& fileSystem;
  Host& host;
  Console& console;

  // The request message. A handler may close it and open another file here,
  // updating inputPath; the driver closes whatever is open at the end.
  std::unique_ptr<File> input;
  std::string inputPath;
  void closeInput() {
    if (input) (void)input->close();
    input.reset();
  }
  int16_t headerLength = 0;  // first two lines as read, line ends as one

  std::string senderCall;  // up to 29 characters, upper case
  std::string replyTo;     // up to 29 characters
  std::string replyAt;
  std::string requestedName;  // up to 79 characters
  std::string titleDir;       // directory part of requestedName, separators kept
  std::string requestPath;    // file directory + requestedName, upper case
  std::string serverName;
  std::optional<std::string> destination;  // upper case; none without the keyword
  char replyType = 'P';
  std::string passText;  // text after "newpass:", as written
  int16_t accessLevel = 0;
  uint32_t ioBufferSize = 0;
  // The buffer of the streams a run opens: ioBufferSize, or the default
  // where no driver has set it (a handler run on its own in a test).
  size_t streamBufferSize() const {
    return ioBufferSize > 0 ? ioBufferSize : kDefaultBufferSize;
  }
  std::string errorText;

  // Settings of kolvex.cfg, by line, with their start values.
  int16_t messagesPerSpool = 0;  // 1
  int32_t partSize = 9424;       // 2; computePartSize and the encoder change it
  int32_t minPartSize = 4092;    // 3
  std::string spoolPath;         // 4; nextSpoolFile moves it to an overflow file
  std::string fileDirectory;     // 5, without a separator at its end
  std::string ownBbs;            // 6
  std::string storageDirectory;  // 7, a plain prefix ending with its separator
  int16_t queueLimit = 255;      // 8
  std::string sysopCall;         // 9

  // The spool stream, appending to spoolPath. A writer that reopens it puts
  // the new stream here; the driver closes whatever is current.
  std::unique_ptr<File> spool;
  int32_t spoolMessageCount = 0;
  int32_t spoolNumber = 0;
  // A message of this run could not be written whole to the spool file;
  // the run then asks for a later one (exit code 1) where that is sound.
  bool spoolWriteFailed = false;
  // The run holds the lock beside the spool file: no other run, Quendel or
  // import writes or takes the spool file meanwhile, so a writer may keep
  // its stream open and take its position for the file's size.
  bool holdsRunLock = false;

  RunFacts facts;  // for the run's log line
};

}  // namespace kolvex

#endif  // KOLVEX_SERVER_RUN_CONTEXT_H_
