// Reads a pipe line by line through an 8 KiB buffer; the pipe is closed when the reader goes.
#pragma once

#include <istream>
#include <memory>
#include <string>

namespace zolt::bridge {

class PipeLines {
 public:
  explicit PipeLines(int fd);  // takes the descriptor over
  ~PipeLines();
  PipeLines(const PipeLines &) = delete;
  PipeLines &operator=(const PipeLines &) = delete;

  // The next line without its line end; false at end of file or on a read error.
  bool next(std::string &line);

 private:
  struct Buffer;
  std::unique_ptr<Buffer> buffer_;
  std::istream in_;
};

}  // namespace zolt::bridge
