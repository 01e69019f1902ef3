#include "server/own_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "server/run_context.h"
#include "testing/test_run.h"

namespace kolvex::testing {
namespace {

TEST(OwnFiles, AreKnownByWhatTheyAreNotByTheirName) {
  TestWorld world;
  std::unique_ptr<RunContext> run = world.makeRun();
  writeFile(world.at("kolvex.cfg"), "settings\n");
  writeFile(world.at("kolvex.gst"), "state\n");
  writeFile(world.at("files/NAME.ZIP"), "data\n");
  writeFile(world.at("store/TEST.P01"), "part\n");
  ASSERT_EQ(::link(world.at("kolvex.cfg").c_str(),
                   world.at("files/COPY.TXT").c_str()),
            0);
  const struct {
    const char* path;
    bool own;
  } cases[] = {
      {"kolvex.cfg", true},         {"\\KOLVEX.CFG", true},
      {"\\files\\COPY.TXT", true},  // a hard link
      {"\\KOLVEX.GST", true},       {"\\store\\test.p01", true},
      {"\\spool\\MAIL.IMP", true},  {"\\spool\\mail.lck", false},  // none yet
      {"\\files\\NAME.ZIP", false}, {"\\files\\MISSING.ZIP", false},
      {"\\QUENDEL.CFG", false},     // not there
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isServerOwnFile(*run, c.path), c.own) << c.path;
  }
}

// What a join would make: a name not there yet counts by where it would
// lie; what requests get (above) stays as it is.
TEST(OwnFiles, ANameYetToBeMadeCountsByWhereItWouldLie) {
  TestWorld world;
  std::unique_ptr<RunContext> run = world.makeRun();
  makeDirectory(world.at("files/sub"));
  const struct {
    const char* path;
    bool own;
  } cases[] = {
      {"\\QUENDEL.CFG", true},          {"kolvex.cfg", true},
      {"/Kolvex.Gst", true},              {"\\spool\\mail.lck", true},
      {"\\SPOOL\\MAIL.007", true},     {"C:\\spool\\Mail", true},
      {"\\store\\NEW.P01", true},      {"/store/anything", true},
      {"\\files\\KOLVEX.CFG", false},  {"\\files\\sub\\MAIL.001", false},
      {"\\spool\\OTHER.TXT", false},   {"\\NOTES.TXT", false},
      {"\\nowhere\\KOLVEX.CFG", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wouldBeServerOwnFile(*run, c.path), c.own) << c.path;
    EXPECT_FALSE(isServerOwnFile(*run, c.path)) << c.path;
  }
  writeFile(world.at("kolvex.cfg"), "settings\n");
  EXPECT_TRUE(wouldBeServerOwnFile(*run, "\\KOLVEX.CFG"));
}

// A storage directory given as an empty prefix is the current directory,
// and a spool path without a directory lies there too.
TEST(OwnFiles, EmptyPrefixesMeanTheCurrentDirectory) {
  TestWorld world;
  std::unique_ptr<RunContext> run = world.makeRun();
  writeFile(world.at("NAME.P01"), "part\n");
  writeFile(world.at("files/NAME.ZIP"), "data\n");
  run->storageDirectory.clear();
  EXPECT_TRUE(isServerOwnFile(*run, "\\NAME.P01"));
  EXPECT_FALSE(isServerOwnFile(*run, "\\files\\NAME.ZIP"));
  run->storageDirectory = "\\store\\";
  run->spoolPath = "OUT.IMP";
  writeFile(world.at("OUT.003"), "queued\n");
  EXPECT_TRUE(isServerOwnFile(*run, "\\out.003"));
  EXPECT_FALSE(isServerOwnFile(*run, "\\NAME.P01"));
}

}  // namespace
}  // namespace kolvex::testing
