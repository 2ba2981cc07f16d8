// Reads a pipe line by line; the pipe is closed when the reader goes.
//
// A line is what ends in a newline, however the writer cut it into writes and however the reads
// cut the stream: it is handed out whole, once, in order. What follows the last newline when the
// pipe ends is not a line (a child killed in the middle of a write leaves one); it is kept apart as
// the unterminated rest, never handed out as if it were whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::bridge {

class PipeLines {
 public:
  explicit PipeLines(int fd);  // takes the descriptor over
  ~PipeLines();
  PipeLines(const PipeLines &) = delete;
  PipeLines &operator=(const PipeLines &) = delete;

  // The next line without its line end ("\n" or "\r\n"); false at end of file or on a read error.
  bool next(std::string &line);
  // The same without a copy: the view is valid until the next call.
  bool next(std::string_view &line);

  // After next() returned false: the bytes after the last newline, empty when the input ended on
  // a line end.
  std::string_view unterminated() const;

 private:
  bool fill();

  int fd_;
  std::vector<char> buffer_;  // [start_, end_) was read and not yet handed out
  std::size_t start_ = 0, end_ = 0;
  std::size_t scanned_ = 0;   // no newline in [start_, scanned_): the next search begins here
  bool ended_ = false;
};

}  // namespace zolt::bridge
