/*
 * Runs the whole server in-process against a temporary directory and records what its handlers
 * saw. ServerWorld lays out the directories and configuration, a test writes a request and calls
 * run, and the run's context is kept for inspection until the next run replaces it. FakeHandlers
 * stands in for the real work: each handler logs a HandlerCall and returns a status the test
 * chose.
 */
#include "testing/server_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/file.h"

namespace kolvex::testing {

// The lambdas hold `this`, so the FakeHandlers object must outlive the handlers it returns.
// Statuses are read when a handler is called, so changing them after this call still takes effect.
Handlers FakeHandlers::handlers() {
  Handlers handlers;
  handlers.storeUpload = [this](RunContext& run, std::string_view path) {
    return record("storeUpload", run, path, storeStatus);
  };
  handlers.checkComplete = [this](RunContext& run, std::string_view path) {
    return record("checkComplete", run, path, completeStatus);
  };
  handlers.joinUpload = [this](RunContext& run, std::string_view path) {
    return record("joinUpload", run, path, joinStatus);
  };
  handlers.encodeFile = [this](RunContext& run, std::string_view path) {
    if (!spoolText.empty() && run.spool) run.spool->write(spoolText);
    return record("encodeFile", run, path, encodeStatus);
  };
  return handlers;
}

// The snapshot is taken before errorText is overwritten, so the log shows the text as the handler
// found it. A negative status counts as failure; an input position of -1 means no input was open.
StatusCode FakeHandlers::record(const char* name, RunContext& run,
                                std::string_view path, StatusCode status) {
  HandlerCall call;
  call.name = name;
  call.path = std::string(path);
  call.inputPosition = run.input ? run.input->tell() : -1;
  call.spoolOpen = run.spool != nullptr;
  call.errorText = run.errorText;
  calls_.push_back(call);
  if (status < 0) run.errorText = errorText;
  return status;
}

std::string FakeHandlers::callNames() const {
  std::string names;
  for (const HandlerCall& call : calls_) {
    if (!names.empty()) names += ' ';
    names += call.name;
  }
  return names;
}

// Nothing is added after the body, so a closing line must be part of it.
std::string requestMessage(std::string_view title, std::string_view body) {
  return "SP KOLVEX @ HOMEBBS < USER1\n" + std::string(title) + "\n" +
         std::string(body);
}

ServerWorld::ServerWorld()
    : fileSystem_(dir_.path(), dir_.path()),
      host_(1 << 20, CalendarDate{1995, 3, 5}) {
  for (const char* sub : {"files", "store", "spool", "msg"}) {
    makeDirectory(dir_.at(sub));
  }
  writeConfiguration(kStandardSettings);
}

void ServerWorld::writeConfiguration(std::string_view text) {
  writeFile(dir_.at("kolvex.cfg"), text);
}

void ServerWorld::writeRequest(std::string_view message) {
  writeFile(dir_.at("msg/REQUEST.MSG"), message);
}

int ServerWorld::run(const Handlers& handlers) {
  return runWith({"/usr/bin/kolvex", "msg/REQUEST.MSG"}, handlers);
}

// The argv pointers refer to the strings in `arguments`, and the closing null is not counted in
// argc. lastRun() may be used only after a first run has set run_.
int ServerWorld::runWith(const std::vector<std::string>& arguments,
                         const Handlers& handlers) {
  std::vector<const char*> argv;
  for (const std::string& argument : arguments)
    argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  run_ = std::make_unique<RunContext>(fileSystem_, host_, console_);
  return runServer(static_cast<int>(arguments.size()), argv.data(), *run_,
                   handlers);
}

std::string ServerWorld::tree() const {
  std::vector<std::string> paths;
  std::error_code error;
  // The error_code forms end the walk on a failure instead of throwing, which leaves a shorter
  // listing.
  for (auto it =
           std::filesystem::recursive_directory_iterator(dir_.path(), error);
       !error && it != std::filesystem::recursive_directory_iterator();
       it.increment(error)) {
    paths.push_back(
        std::filesystem::relative(it->path(), dir_.path(), error).string());
  }
  // Directory order is unspecified; sorting makes the text comparable.
  std::sort(paths.begin(), paths.end());
  std::string text;
  for (const std::string& path : paths) {
    if (!text.empty()) text += ' ';
    text += path;
  }
  return text;
}

}  // namespace kolvex::testing
