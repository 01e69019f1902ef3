// page_fixtures DIR: the inputs of the page's browser tests that no road
// of the two-BBS world brings: a mailbox with two files, junk, an empty file, header names that are
// unsafe or that Windows cannot hold, a report that fits nothing, a name
// that is no DOS name, files named like options. Each case is a directory DIR/NAME holding args.txt
// (the tool's arguments, one a line) and the files it names, dated
// 1995-03-05 12:00:00 in local time.
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos_time.h"
#include "testing/part_builder.h"

namespace {

using kolvex::testing::PartBuilder;
using kolvex::testing::randomBytes;

// Packed DOS date and time: the high half 0x1E65 is 15<<9 | 3<<5 | 5, the low half 0x6000 is
// 12<<11.
constexpr uint32_t kSampleTime = 0x1E656000;

// `name` is joined to the case's directory as it stands, and no deeper directory is made, so it
// must be a plain file name.
struct File {
  std::string name;
  std::string bytes;
};

struct Case {
  std::string name;
  std::vector<std::string> arguments;
  std::vector<File> files;
};

// Every part of `parts` as the server mails it.
std::string mailOf(const PartBuilder& parts) {
  // Parts count from 1. Each message closes with its own /EX line, so the results of several calls
  // can be joined into one mailbox.
  std::string text;
  for (int part = 1; part <= parts.partCount(); ++part) {
    text += "SP DL1ABC@MYBBS < MYBBS\n7+ File: " + parts.partFileName(part) +
            "\n\n7PFrom: KOLVEX@MYBBS\n" + parts.partText(part) + "/EX\n";
  }
  return text;
}

std::string partsNamed(const std::string& headerName, uint32_t seed) {
  return mailOf(PartBuilder(randomBytes(300, seed), headerName, 10,
                            kSampleTime));
}

std::vector<Case> cases() {
  std::string unsafe;
  uint32_t seed = 10;
  // The seed is raised before each use, giving 11 to 15 here and 16 to 22 for the reserved names.
  // A name added to this list shifts the bytes of those after it.
  for (const char* name : {"../EVIL.ZIP", "SUB/X.ZIP", "C:X.ZIP",
                           "..\\X.ZIP", "A\x1B[2J.ZIP"}) {
    unsafe += partsNamed(name, ++seed);
  }
  std::string reserved;
  for (const char* name :
       {"CON.ZIP", "nul", "Aux.TXT", "COM1.BIN", "LPT9", "X.ZIP.", "A<B.ZIP"}) {
    reserved += partsNamed(name, ++seed);
  }
  // The size 20000 matches the random files this report is paired with below. The time stamp is
  // kSampleTime written out as text, so it does not follow a change of the constant.
  const std::string report =
      "7PFrom: KOLVEX@OTHERBBS\n go_text. TEST.ERR\n"
      "7PLUS error report: TEST.ZIP 087 20000\n02\n01A 01B FFF\n"
      "[1E656000]\n00\nCRC 0000\n stop_text.\n";
  // The line has to go before mailOf copies the part texts into `two`.
  PartBuilder lost(randomBytes(20000, 4), "LOST.BIN", 135, kSampleTime);
  lost.dropLine(2, 40);
  const std::string two =
      mailOf(PartBuilder(randomBytes(9000, 5), "GOOD.TXT", 50, kSampleTime)) +
      mailOf(lost);
  // The names in the arguments must match the file names beside them; nothing here checks that. In
  // the dash cases "--" comes first, so that names such as "--force" are taken as files.
  return {
      {"two-files", {"decode", "mail.txt"}, {{"mail.txt", two}}},
      {"junk", {"decode", "junk.bin"}, {{"junk.bin", randomBytes(5000, 1)}}},
      {"empty-decode", {"decode", "empty.txt"}, {{"empty.txt", ""}}},
      {"empty-encode", {"encode", "empty.bin"}, {{"empty.bin", ""}}},
      {"unsafe-names", {"decode", "unsafe.txt"}, {{"unsafe.txt", unsafe}}},
      {"reserved-names",
       {"decode", "reserved.txt"},
       {{"reserved.txt", reserved}}},
      {"damaged-report",
       {"correct", "test.zip", "report.txt"},
       {{"test.zip", randomBytes(20000, 2)}, {"report.txt", report}}},
      {"no-report",
       {"correct", "test.zip", "mail.txt"},
       {{"test.zip", randomBytes(20000, 2)},
        {"mail.txt", "SP DL1ABC < X\nHello\n\n73\n/EX\n"}}},
      {"no-dos-name",
       {"encode", "a long name.bin"},
       {{"a long name.bin", randomBytes(3000, 3)}}},
      {"named",
       {"encode", "a long name.bin", "--name", "SHORT.BIN", "--parts", "3"},
       {{"a long name.bin", randomBytes(30000, 3)}}},
      {"dash-decode", {"decode", "--", "-q.txt"}, {{"-q.txt", two}}},
      {"dash-encode",
       {"encode", "--", "-1.bin"},
       {{"-1.bin", randomBytes(3000, 6)}}},
      {"dash-correct",
       {"correct", "--", "--force", "-o"},
       {{"--force", randomBytes(20000, 2)}, {"-o", report}}},
  };
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written =
      std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The file is closed even after a short write, and a failing close counts as a failed write,
  // since buffered bytes may reach the disk only then.
  return std::fclose(file) == 0 && written;
}

// Has to run after the file is written, because writing sets the modification time anew.
bool dated(const std::string& path) {
  struct utimbuf times;
  times.actime = times.modtime = kolvex::hostTimeFromFileTime(kSampleTime);
  return ::utime(path.c_str(), &times) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: page_fixtures DIR\n");
    return 1;
  }
  const std::string directory = argv[1];
  for (const Case& c : cases()) {
    // The mkdir results are ignored because the directories may already exist; a real failure
    // shows when args.txt cannot be opened.
    const std::string caseDirectory = directory + "/" + c.name;
    ::mkdir(directory.c_str(), 0755);
    ::mkdir(caseDirectory.c_str(), 0755);
    std::string lines;
    for (const std::string& argument : c.arguments) lines += argument + "\n";
    bool ok = writeFile(caseDirectory + "/args.txt", lines);
    for (const File& file : c.files) {
      const std::string path = caseDirectory + "/" + file.name;
      // After a failure the remaining files are skipped, so their calls cannot overwrite the errno
      // that perror reports.
      ok = ok && writeFile(path, file.bytes) && dated(path);
    }
    if (!ok) {
      std::perror(caseDirectory.c_str());
      return 1;
    }
  }
  return 0;
}
