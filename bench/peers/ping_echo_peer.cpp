// Floor for the stand-in's ping benchmark: the least a line peer can do. It reads its input in
// large blocks and writes every whole line straight back, one write per block read.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

bool write_all(const std::string &out) {
  const char *p = out.data();
  std::size_t left = out.size();
  while (left > 0) {
    ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main() {
  std::vector<char> buf(1 << 16);
  std::string pending, out;
  while (true) {
    ssize_t n = ::read(STDIN_FILENO, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    pending.append(buf.data(), static_cast<std::size_t>(n));
    std::size_t end = pending.rfind('\n');
    if (end == std::string::npos) continue;
    out.assign(pending, 0, end + 1);
    pending.erase(0, end + 1);
    if (!write_all(out)) return 1;
  }
}
