// Titles, destinations, 7PLUS header names, error report names and
// correction names built to leave the server's directories ("..", absolute
// paths, drives, both separators): whole runs never reach a path outside
// the world (the jail logs every path that resolves there) and change
// nothing beside it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/line_format.h"
#include "codec/section_crc.h"
#include "fuzz/fuzz_world.h"
#include "testing/string_file.h"
#include "tests/faults/fault_world.h"

namespace kolvex::faults {
namespace {

using fuzz::ScratchWorld;
using fuzz::Snapshot;

// Runs `message` in a world that holds TEST.ZIP and the damaged stored
// parts of it, and expects no path outside it and no change outside it.
// Returns the spool file.
std::string runHostile(const std::string& message, bool withParts = false,
                       Snapshot* stored = nullptr) {
  ScratchWorld world(/*abortOnEscape=*/false);
  world.copyFixture("TEST.ZIP", "files/TEST.ZIP");
  if (withParts) {
    for (const char* part : {"TEST.P01", "TEST.P02", "TEST.P03"}) {
      world.copyFixture(std::string("correction/") + part,
                        std::string("store/") + part);
    }
  }
  const Snapshot before = world.worldSnapshot();
  const int exitCode = world.runOn(message);
  EXPECT_TRUE(exitCode == 0 || exitCode == 1) << exitCode;
  std::string escapes;
  for (const std::string& path : world.fileSystem().escapes()) {
    escapes += path + "; ";
  }
  EXPECT_EQ(escapes, "");
  EXPECT_EQ(world.outsideChanges(), "");
  const Snapshot after = world.worldSnapshot();
  if (stored != nullptr) *stored = after;
  for (const auto& [path, content] : after) {
    // Only the spool, the store and what the request is about change.
    if (path.starts_with("spool/") || path.starts_with("store/") ||
        path == "msg/IN.MSG") {
      continue;
    }
    EXPECT_TRUE(before.count(path) == 1 && before.at(path) == content) << path;
  }
  return fuzz::readHostFile(world.at("spool/MAIL.IMP"));
}

std::string request(const std::string& title, const std::string& body = "") {
  return "SP KOLVEX @ SERVA < USER1\n" + title + "\n" + body + "/EX\n";
}

TEST(PathSafety, TitlesStayInTheFileDirectory) {
  struct Case {
    const char* title;
    const char* reply;  // a text of the reply; "" for no spool file at all
  };
  const Case cases[] = {
      {"..\\outside\\SECRET.TXT", ""},
      {"FILE: ../outside/SECRET.TXT", ""},
      {"\\..\\..\\SECRET.TXT", ""},
      {"C:..\\SECRET.TXT", ""},
      {"SECRET.TXT..", ""},
      {"C:\\outside\\SECRET.TXT", "Not a valid path"},
      {"/outside/SECRET.TXT", "Not a valid path"},
      {"\\\\outside\\\\SECRET.TXT", "Not a valid path"},
      {"FILE: SECRET.TXT", "\\FILES\\SECRET.TXT Does not exist"},
      {"FILE: C:/SECRET.TXT", "Not a valid path"},
      {"\\outside/store\\TEST.P01", "Not a valid path"},
      {"C:\\TEST.P01", "Not a valid path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string spool = runHostile(request(c.title));
    if (*c.reply == '\0') {
      EXPECT_EQ(spool, "");
    } else {
      EXPECT_NE(spool.find(c.reply), std::string::npos) << spool;
    }
    EXPECT_EQ(spool.find("not for the server"), std::string::npos);
  }
}

TEST(PathSafety, DestinationsNameNoPathOfTheServer) {
  for (const char* destination :
       {"..\\..\\outside\\SECRET.TXT", "C:\\outside\\X.ZIP", "/../../X.ZIP",
        "\\outside\\store\\TEST.P01", ".."}) {
    SCOPED_TRACE(destination);
    const std::string spool = runHostile(
        request("TEST.ZIP", "Destination: " + std::string(destination) + "\n"));
    EXPECT_NE(spool, "");
  }
}

// The one-part upload of the seeds with its header's file name replaced
// (the 12-character field at 19), its checks made anew.
std::string uploadNaming(const std::string& name) {
  std::string message = seed("request", "upload_7pl");
  const size_t title = message.find("7+ File: ");
  message.replace(title, message.find('\n', title) - title, "NEW.7PL");
  const size_t at = message.find(" go_7+. ");
  LineBuffer line{};
  std::memcpy(line.data(), message.data() + at, kLineLength);
  std::string field = name;
  field.resize(12, ' ');
  std::memcpy(line.data() + 19, field.data(), 12);
  headerCheck(line.data(), 1);
  writeLineCheck(line.data());
  message.replace(at, kLineLength, line.data(), kLineLength);
  return message;
}

TEST(PathSafety, HeaderNamesAreRefused) {
  for (const char* name :
       {"..\\SECRET.TX", "../SECRET.TX", "/SECRET.TXT", "\\SECRET.TXT",
        "C:SECRET.TXT", "..", "C:\\x", "x/../../y", "..\\..\\..\\x"}) {
    SCOPED_TRACE(name);
    const std::string spool = runHostile(uploadNaming(name));
    EXPECT_NE(spool.find("Unsafe file name in header of NEW.7PL\n"),
              std::string::npos)
        << spool;
  }
  // The same message with a sound name is joined: the refusals above are
  // the name's.
  ScratchWorld world;
  EXPECT_EQ(world.runOn(uploadNaming("GOOD.BIN")), 0);
  EXPECT_EQ(fuzz::readHostFile(world.at("files/good.bin")).size(), 700u);
}

// A section with its trailer line, as sectionCrc appends it.
std::string withTrailer(const std::string& section, const char* start,
                        const char* end) {
  testing::StringFileSystem fileSystem;
  fileSystem.setFile("S", section);
  std::string errorText;
  EXPECT_EQ(
      sectionCrc(fileSystem, "S", start, end, kSectionAppend, 0, &errorText),
      0);
  return fileSystem.fileText("S");
}

TEST(PathSafety, ReportNamesReadOnlyInTheFileDirectory) {
  for (const char* name : {"..\\SECRET.TX", "/outside/S.T", "C:\\SECRET", "..",
                           "..\\..\\a.txt", "\\\\x\\..\\y.z"}) {
    SCOPED_TRACE(name);
    const std::string report =
        withTrailer("7PLUS error report: " + std::string(name) +
                        " 00D 0\n01\n000 FFF\n"
                        "[0]\n00\n",
                    "7PLUS error", "00\n");
    const std::string spool = runHostile(request("TEST.ERR", report));
    EXPECT_EQ(spool.find("7PLUS correction:"), std::string::npos) << spool;
  }
  // With the file's own name the same report is answered.
  const std::string report =
      withTrailer("7PLUS error report: TEST.ZIP 00D 0\n01\n000 FFF\n[0]\n00\n",
                  "7PLUS error", "00\n");
  EXPECT_NE(runHostile(request("TEST.ERR", report)).find("7PLUS correction:"),
            std::string::npos);
}

TEST(PathSafety, CorrectionNamesAreRefused) {
  for (const char* name : {"..\\TEST.ZIP", "../TEST.ZIP", "/TEST.ZIP",
                           "C:TEST.ZIP", "..", "\\store\\X.Z"}) {
    SCOPED_TRACE(name);
    const std::string correction = withTrailer(
        "7PLUS correction: " + std::string(name) + " 2000 00D\n P00:\n",
        "7PLUS corr", " P00:\n");
    const std::string message =
        request("TEST.COR",
                "Destination: \\TEST.COR\n go_text. TEST.COR\n" + correction);
    Snapshot after;
    runHostile(message, /*withParts=*/true, &after);
    for (const char* part : {"TEST.P01", "TEST.P02", "TEST.P03"}) {
      EXPECT_EQ(after.at(std::string("store/") + part),
                fixture(std::string("correction/") + part))
          << part;
    }
  }
}

}  // namespace
}  // namespace kolvex::faults
