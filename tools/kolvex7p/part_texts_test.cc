#include "tools/kolvex7p/part_texts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "codec/line_format.h"
#include "platform/memory_file_system.h"
#include "testing/part_builder.h"
#include "testing/test_util.h"
#include "tools/kolvex7p/tool_test_util.h"

namespace kolvex::tool {
namespace {

using testing::PartBuilder;
using testing::randomBytes;

// The native host, as a host that runs no threads would be.
class ThreadlessHost : public NativeHost {
 public:
  std::unique_ptr<BesideTask> runBeside(std::function<void()>) override {
    return nullptr;
  }
};

struct Encoding {
  explicit Encoding(const std::string& bytes, int linesPerPart)
      : names(fileNames("TEST.ZIP", std::nullopt)) {
    EXPECT_EQ(planParts(linesPerPart * kLineDataBytes,
                        static_cast<int32_t>(bytes.size()), &plan),
              PlanStatus::kOk);
    memory.setFile("source", bytes);
    source = openMemoryFile(memory, "source", OpenMode::kRead,
                            Translation::kBinary);
  }
  PartPlan plan;
  FileNames names;
  MemoryFileSystem memory;
  std::unique_ptr<File> source;
};

// Made beside the command or by it, the texts are the parts in order, then
// nothing.
TEST(PartTexts, GivesEveryPartInOrder) {
  NativeHost native;
  ThreadlessHost threadless;
  const struct {
    const char* name;
    ToolHost& host;
    size_t size;
    int linesPerPart;
  } cases[] = {
      {"one part", native, 100, 2},
      {"parts, a short last one", native, 40 * 62 * 10 + 7, 10},
      {"parts, made by the command", threadless, 40 * 62 * 10 + 7, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = randomBytes(c.size, 7);
    Encoding encoding(bytes, c.linesPerPart);
    const PartBuilder expected(bytes, "TEST.ZIP", c.linesPerPart, kSampleTime);
    PartTexts texts(encoding.plan, encoding.names, kSampleTime,
                    *encoding.source, c.host);
    for (int part = 1; part <= expected.partCount(); ++part) {
      ASSERT_EQ(texts.next(), expected.partText(part)) << "part " << part;
    }
    EXPECT_EQ(texts.next(), "");
    EXPECT_FALSE(encoding.source->hasError());
  }
}

// A command that stops early (a failed write, a signal) is not kept
// waiting, and the file is read only a few parts beyond the one taken.
TEST(PartTexts, StopsEarlyWithoutReadingOn) {
  const int linesPerPart = 10;
  const int32_t partBytes = linesPerPart * kLineDataBytes;
  const std::string bytes = randomBytes(200 * partBytes, 8);
  Encoding encoding(bytes, linesPerPart);
  {
    NativeHost host;
    PartTexts texts(encoding.plan, encoding.names, kSampleTime,
                    *encoding.source, host);
    EXPECT_FALSE(texts.next().empty());
  }
  EXPECT_LE(encoding.source->tell(),
            static_cast<int64_t>(PartTexts::kMaxAhead + 2) * partBytes);
}

}  // namespace
}  // namespace kolvex::tool
