// Reading a child's output line by line: every line arrives whole, once and in order, however the
// child cuts its output into writes and wherever the reads end; what it never finished is no line.
#include "bridge/pipe_lines.h"

#include "chunked_lines.h"

#include <gtest/gtest.h>

namespace zolt::bridge::testing {
namespace {

struct ChunkCase {
  const char *name;
  ChunkedOutput output;
};

const ChunkCase kCases[] = {
    // A byte per write: reads end inside nearly every line, between \r and \n too.
    {"a byte per write", {1, 400, 1, 0, 120}},
    {"a byte per write with CRLF line ends", {2, 400, 1, 0, 120, true}},
    {"writes of up to 7 bytes", {3, 3000, 7, 0, 200}},
    // A flood of many read buffers: line ends fall at every offset of the buffer.
    {"a flood in writes of up to 9000 bytes", {4, 60000, 9000, 10, 300}},
    // Lines longer than the read buffer, in writes that cross its end.
    {"lines of 100 to 300 KiB", {5, 12, 70000, 100000, 300000}},
};

TEST(PipeLines, EveryLineArrivesWholeOnceAndInOrder) {
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    auto started = start_chunked_child(c.output);
    ASSERT_TRUE(started.child) << started.error;
    platform::ChildProcess child = std::move(*started.child);
    long n = 0;
    {
      PipeLines lines(child.take_stdout());
      std::string_view line;
      while (lines.next(line)) {
        ASSERT_TRUE(is_chunked_line(n, line)) << "line " << n << ": " << line.substr(0, 80) << " (" << line.size()
                                              << " bytes)";
        ++n;
      }
      EXPECT_TRUE(lines.unterminated().empty());
    }
    EXPECT_EQ(n, c.output.lines);
    EXPECT_EQ(child.wait_for(std::chrono::seconds(30)), 0);
  }
}

TEST(PipeLines, AnUnfinishedLastLineIsKeptApartNotHandedOut) {
  auto started = start_chunked_child({6, 50, 3, 0, 60, false, 41});
  ASSERT_TRUE(started.child) << started.error;
  platform::ChildProcess child = std::move(*started.child);
  PipeLines lines(child.take_stdout());
  std::string line;
  long n = 0;
  while (lines.next(line)) EXPECT_TRUE(is_chunked_line(n++, line)) << line;
  EXPECT_EQ(n, 50);
  EXPECT_EQ(lines.unterminated().size(), 41u);
  EXPECT_EQ(lines.unterminated().substr(0, 32), R"({"type":"push_seq","n":50,"len":)");
  EXPECT_FALSE(lines.next(line)) << "the end stays the end";
  child.wait_for(std::chrono::seconds(30));
}

}  // namespace
}  // namespace zolt::bridge::testing
