// What holds for every command of the tool alike.
#include "tools/kolvex7p/tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/part_builder.h"
#include "tools/kolvex7p/tool_test_util.h"

namespace kolvex::tool {
namespace {

using testing::PartBuilder;
using testing::randomBytes;

// A world with a file to send, its parts with a line lost, and the report
// for that line.
class EveryCommandTest : public ::testing::Test {
 protected:
  EveryCommandTest()
      : parts_(randomBytes(20000, 41), "TEST.ZIP", 135, kSampleTime) {
    world_.write("test.zip", parts_.bytes());
    std::string whole;
    for (int part = 1; part <= parts_.partCount(); ++part) {
      whole += parts_.partText(part);
    }
    world_.write("whole.txt", whole);
    PartBuilder lost = parts_;
    lost.dropLine(2, 5);
    world_.write("lost.txt", lost.partText(1) + lost.partText(2) +
                                 lost.partText(3));
    world_.write("test.err", errorReport());
  }

  static std::string errorReport() {
    const std::string section =
        "7PLUS error report: TEST.ZIP 087 20000\n02\n004 FFF\n[1E656000]\n00\n";
    char crc[16];
    std::snprintf(crc, sizeof crc, "CRC %04X\n",
                  testing::sectionCrcOf(section));
    return " go_text. TEST.ERR\n" + section + crc + " stop_text.\n";
  }

  PartBuilder parts_;
  ToolWorld world_;
};

// An output that cannot be written exits 1 in every command, and leaves
// nothing of it behind, even where lines are missing as well.
TEST_F(EveryCommandTest, AWriteFailureExitsOne) {
  const std::vector<std::vector<std::string>> commands = {
      {"encode", "test.zip", "-o", "."},
      {"decode", "whole.txt"},
      {"decode", "lost.txt"},
      {"decode", "whole.txt", "lost.txt", "--force"},
      {"correct", "test.zip", "test.err"},
  };
  const std::string before = world_.names();
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0] + " " + command[1]);
    EXPECT_EQ(world_.runWithFaults(
                  command, [](FaultFileSystem& disk) { disk.failWritesAfter(0); }),
              kExitBadUse);
    EXPECT_NE(world_.err().find("cannot write"), std::string::npos)
        << world_.err();
    EXPECT_EQ(world_.names(), before);
  }
}

}  // namespace
}  // namespace kolvex::tool
