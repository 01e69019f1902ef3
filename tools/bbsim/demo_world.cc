/*
 * Sends one sample file from server A to server B through a simulated world with damage on the
 * way, then judges whether it arrived unchanged. runDemo creates the world, adds both servers,
 * places the file at A, posts the user's request, adds the damage rules, and only then runs the
 * loop. compareFiles afterwards sets A's file against B's by bytes and DOS time. A failed step in
 * the setup ends the demo with 1 before anything is posted.
 */
#include "tools/bbsim/demo_world.h"

#include "tools/bbsim/world.h"

namespace bbsim {

FileComparison compareFiles(const std::string& original,
                            const std::string& directory,
                            const std::string& name) {
  FileComparison result;
  std::optional<std::string> path = findIgnoringCase(directory, name);
  if (!path) {
    result.text = "no file " + name + " in " + directory;
    return result;
  }
  std::optional<std::string> want = readWholeFile(original);
  std::optional<std::string> got = readWholeFile(*path);
  std::optional<uint32_t> wantTime = fileDosTime(original);
  std::optional<uint32_t> gotTime = fileDosTime(*path);
  // All four reads must have succeeded before the values are dereferenced below.
  if (!want || !got || !wantTime || !gotTime) {
    result.text = "cannot read " + original + " or " + *path;
    return result;
  }
  std::string times = formatDosTime(*gotTime);
  if (*gotTime != *wantTime) times += " instead of " + formatDosTime(*wantTime);
  std::string sizes = std::to_string(got->size()) + " bytes";
  if (*got != *want) {
    sizes += " that differ from the " + std::to_string(want->size()) +
             " bytes sent";
  }
  // Equal bytes with another time stamp do not count as the same file; the text then names both
  // times.
  result.same = *got == *want && *gotTime == *wantTime;
  result.text = *path + ": " + sizes + ", dated " + times;
  return result;
}

int runDemo(const DemoOptions& options, std::ostream& out) {
  WorldOptions worldOptions;
  worldOptions.kolvexPath = options.kolvexPath;
  worldOptions.quendelPath = options.quendelPath;
  worldOptions.seed = options.seed;
  worldOptions.keepDirectory = options.keepDirectory;
  worldOptions.transcript = &out;
  World world(worldOptions);
  std::string error;
  if (!world.create(&error)) {
    out << "bbsim: " << error << "\n";
    return 1;
  }
  ServerSettings settingsA, settingsB;
  settingsA.bbs = "BBSA";
  settingsB.bbs = "BBSB";
  Server* a = world.addServer(settingsA, &error);
  Server* b = a != nullptr ? world.addServer(settingsB, &error) : nullptr;
  // A null b also stands for a failed a, so *a is reached only when both servers exist.
  if (b == nullptr ||
      !world.putFile(*a, "files/SAMPLE.BIN",
                     sampleBytes(kSampleSize, options.seed), kSampleTime)) {
    out << "bbsim: cannot set up the world: " << error << "\n";
    return 1;
  }
  out << "The world in " << world.root() << " (seed " << options.seed
      << "):\n"
      << "  " << a->address() << " in " << a->directory
      << ", holding files/SAMPLE.BIN (" << kSampleSize << " bytes, dated "
      << formatDosTime(packDosTime(kSampleTime)) << ")\n"
      << "  " << b->address() << " in " << b->directory << "\n"
      << "USER1@BBSA asks " << a->address() << " to send SAMPLE.BIN to "
      << b->address() << ".\n"
      << "On the way two data lines of part 2 are lost, too many to repair,\n"
      << "and one character of part 3 is changed, which B repairs itself.\n\n";
  // The 7PFrom line names B, so the file goes there although USER1 posts at BBSA.
  world.post(userMessage("USER1", a->settings.name, a->settings.bbs,
                         "SAMPLE.BIN",
                         {"7PFrom: " + b->address(), "Destination: SAMPLE.BIN"}),
             "BBSA");
  // Each rule hits one message at most, so a later message with .P02 in its title is not damaged
  // by this one again.
  world.addDamage(DamageRule{DamageKind::kDropLines, ".P02", 2, 1});
  world.addDamage(DamageRule{DamageKind::kChangeChar, ".P03", 1, 1});
  LoopSummary summary = world.run();

  FileComparison comparison = compareFiles(
      a->filesDirectory() + "/SAMPLE.BIN", b->filesDirectory(), "SAMPLE.BIN");
  // Without --keep the world is removed when the demo ends: its files are
  // named within it.
  const auto shown = [&](std::string text) {
    const std::string root = world.root() + "/";
    // The search resumes at the place of the cut, since the rest of the text has moved up there.
    // With the root /tmp/w, the text /tmp/w/a/X becomes a/X. With keepDirectory the loop does not
    // run and the full path stays.
    for (size_t at = text.find(root);
         !options.keepDirectory && at != std::string::npos;
         at = text.find(root, at)) {
      text.erase(at, root.size());
    }
    return text;
  };
  out << "\nA sent " << shown(a->filesDirectory() + "/SAMPLE.BIN") << ": "
      << kSampleSize << " bytes, dated "
      << formatDosTime(packDosTime(kSampleTime)) << "\n"
      << "B has " << shown(comparison.text) << "\n";
  // A matching file alone is not enough: the loop must also have finished without problems, or the
  // result is 1.
  bool ok = comparison.same && summary.finished && summary.problems.empty();
  out << (ok ? "The file arrived whole, with its time stamp.\n"
             : "The file did not arrive as it was sent.\n");
  if (options.keepDirectory) {
    out << "The world stays in " << world.root() << "\n";
  } else {
    out << "The world is removed again; with --keep it stays for a look.\n";
  }
  return ok ? 0 : 1;
}

}  // namespace bbsim
