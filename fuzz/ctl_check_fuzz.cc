// kolvexctl check on any kolvex.cfg (and, after a line "@@QUENDEL.CFG",
// any QUENDEL.CFG), in a world that holds a FIFO, a directory named like a
// spool file and a part, and an unreadable-looking junk file. The check
// ends with a report that says whether the setup is sound, counts its
// problems right, and changes nothing, inside the world or outside.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "fuzz/fuzz_world.h"
#include "platform/real_file_system.h"
#include "tools/kolvexctl/check_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kolvex;
  using namespace kolvex::fuzz;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kMarker = "\n@@QUENDEL.CFG\n";
  const size_t marker = input.find(kMarker);
  const std::string_view kolvexCfg = input.substr(0, marker);
  const std::string_view quendelCfg =
      marker == std::string_view::npos ? std::string_view("spool/MAIL.IMP\n")
                                       : input.substr(marker + kMarker.size());

  ScratchDir scratch;
  const std::string root = scratch.at("world");
  writeHostFile(scratch.at("outside/kolvex.cfg"), "outside\n");
  writeHostFile(root + "/kolvex.cfg", kolvexCfg);
  writeHostFile(root + "/QUENDEL.CFG", quendelCfg);
  writeHostFile(root + "/files/TEST.ZIP", "a file\n");
  writeHostFile(root + "/store/NAME.P01/inside",
                "a directory named as a part\n");
  writeHostFile(root + "/spool/MAIL.IMP/inside", "a directory as spool file\n");
  writeHostFile(root + "/store/JUNK.P02", std::string(300, '\xff'));
  FUZZ_CHECK(::mkfifo((root + "/spool/FIFO.IMP").c_str(), 0600) == 0,
             "the world's FIFO");
  const Snapshot before = snapshot(scratch.path());

  RealFileSystem fileSystem("/", root);
  const ctl::CheckSetup setup{fileSystem, root, ctl::findUserById(::geteuid())};
  ctl::CheckReport report;
  const auto settings = ctl::checkKolvexConfig(setup, report);
  ctl::checkQuendelConfig(setup, settings, report);

  FUZZ_CHECK(!report.text().empty(), "the check says something");
  int problemLines = 0;
  const std::string text = report.text();
  for (size_t at = text.find(": problem: "); at != std::string::npos;
       at = text.find(": problem: ", at + 1)) {
    ++problemLines;
  }
  FUZZ_CHECK(problemLines >= report.problemCount(),
             "every problem is a line of its own");
  FUZZ_CHECK(snapshot(scratch.path()) == before, "the check changes nothing");
  return 0;
}
