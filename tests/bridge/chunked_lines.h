// The numbered lines of the chunked-lines child (tests/fakes/chunked_lines_child.cpp) and how to
// start it, for the tests that read them through a pipe.
#pragma once

#include "platform/process.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::bridge::testing {

struct ChunkedOutput {
  unsigned seed;
  long lines;
  int max_chunk;         // 1: a byte per write
  int min_pad, max_pad;  // the random pad length of each line
  bool crlf = false;
  int tail = 0;          // bytes of an unfinished line after the last one
};

inline std::vector<std::string> chunked_child_args(const ChunkedOutput &o) {
  std::vector<std::string> args = {std::to_string(o.seed), std::to_string(o.lines), std::to_string(o.max_chunk),
                                   std::to_string(o.min_pad), std::to_string(o.max_pad)};
  if (o.crlf) args.push_back("crlf");
  if (o.tail) args.push_back("tail=" + std::to_string(o.tail));
  return args;
}

inline platform::SpawnResult start_chunked_child(const ChunkedOutput &o) {
  platform::SpawnOptions options;
  options.executable = ZOLT_CHUNKED_LINES_CHILD;
  options.args = chunked_child_args(o);
  options.pipe_stdin = false;
  options.pipe_stderr = false;
  return platform::spawn_process(options);
}

inline std::string chunked_pad(long n, std::size_t length) {
  std::string pad;
  for (std::size_t i = 0; i < length; ++i) pad.push_back(static_cast<char>('a' + (n + i) % 26));
  return pad;
}

// Line n exactly as the child writes it, its pad length read from the line itself; a line that was
// cut or joined with another one never equals it.
inline bool is_chunked_line(long n, std::string_view line) {
  const auto at = line.find("\"len\":");
  if (at == std::string_view::npos) return false;
  const long length = std::strtol(std::string(line.substr(at + 6, 12)).c_str(), nullptr, 10);
  if (length < 0) return false;
  const std::string expected = "{\"type\":\"push_seq\",\"n\":" + std::to_string(n) + ",\"len\":" +
                               std::to_string(length) + ",\"pad\":\"" + chunked_pad(n, length) + "\"}";
  return line == expected;
}

}  // namespace zolt::bridge::testing
