// Captures what this process writes to standard error (fd 2) between start and stop, so a test can
// read the trace and diagnostic lines.
#pragma once

#include <string>

namespace zolt::testing {

class StderrCapture {
 public:
  StderrCapture();   // starts capturing
  ~StderrCapture();  // restores stderr
  std::string text();  // what was written so far (keeps capturing)

 private:
  int saved_fd_ = -1;
  int read_fd_ = -1;
  std::string collected_;
};

}  // namespace zolt::testing
