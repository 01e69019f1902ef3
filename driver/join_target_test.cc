// A level-1 user without a directory reaches the whole file system; one
// answer replayed from the air must not let an upload replace the
// server's settings or add a file to its spool queue.
#include <gtest/gtest.h>
#include <utime.h>

#include <string>

#include "driver/run.h"
#include "testing/part_builder.h"
#include "testing/server_world.h"

namespace kolvex::testing {
namespace {

constexpr uint32_t kTime = 0x1E656000;  // 1995-03-05 12:00:00

// USER1's key letters give each letter itself; no directory: level 1.
constexpr char kUsers[] = "USER1 ABCDEFGHIJKLMNOPQRSTUVWXYZ\n";

TEST(JoinTarget, AReplayedAnswerCannotUploadOverTheServersOwnFiles) {
  const struct {
    const char* title;
    const char* answer;
    const char* headerName;
    const char* target;
  } attacks[] = {
      {"\\KOLVEX.7PL", "KOLVE", "kolvex.cfg", "kolvex.cfg"},
      {"/SPOOL/MAIL.7PL", "MAILP", "mail.001", "spool/mail.001"},
  };
  for (const auto& c : attacks) {
    SCOPED_TRACE(c.title);
    ServerWorld world;
    const std::string settings = std::string(kStandardSettings) + kUsers;
    world.writeConfiguration(settings);
    // Older than the upload, which would replace it as a newer version.
    const struct utimbuf y1990 {631152000, 631152000};
    ASSERT_EQ(::utime(world.at("kolvex.cfg").c_str(), &y1990), 0);
    PartBuilder upload(settings + "DL9XX ABCDEFGHIJKLMNOPQRSTUVWXYZ\n",
                       c.headerName, 8, kTime);
    world.writeRequest(requestMessage(
        c.title, "pass: " + std::string(c.answer) + "\n" +
                     upload.partText(1)));
    EXPECT_EQ(world.run(realHandlers()), 0);
    EXPECT_EQ(world.lastRun().accessLevel, 1);
    EXPECT_EQ(world.lastRun().facts.status, -7);
    const std::string spool = world.spoolText();
    EXPECT_NE(spool.find("SP SYSOP@HOMEBBS < HOMEBBS\n"), std::string::npos)
        << spool;
    EXPECT_NE(spool.find("Unsafe file name in header of " +
                         upload.partFileName(1) + "\n"),
              std::string::npos)
        << spool;
    EXPECT_EQ(readFile(world.at("kolvex.cfg")), settings);
    EXPECT_FALSE(fileExists(world.at("spool/mail.001")));
    // The part stays stored, as for any header name out of place.
    EXPECT_TRUE(fileExists(world.at("store/" + upload.partFileName(1))));
  }
}

}  // namespace
}  // namespace kolvex::testing
