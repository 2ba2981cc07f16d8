// A child that writes numbered JSON lines to its standard output in writes of random size, so that
// line ends fall anywhere in the reads of whoever reads the pipe. For the tests of the bridge's
// reader; it links nothing of the terminal.
//
//   zolt_chunked_lines_child SEED LINES MAX_CHUNK MIN_PAD MAX_PAD [crlf] [tail=N]
//
// Line n is {"type":"push_seq","n":n,"len":L,"pad":"..."} with L random in MIN_PAD..MAX_PAD and the
// pad the letters seq_pad(n, L) below; each write is 1..MAX_CHUNK bytes (1: a byte at a time), with
// now and then a short pause so the reader also catches up in the middle of a line. "crlf" ends
// lines with \r\n; "tail=N" writes the first N bytes of one more line and exits without its end.
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

std::string line_text(long n, std::size_t pad) {
  std::string line = "{\"type\":\"push_seq\",\"n\":" + std::to_string(n) + ",\"len\":" + std::to_string(pad) + ",\"pad\":\"";
  for (std::size_t i = 0; i < pad; ++i) line.push_back(static_cast<char>('a' + (n + i) % 26));
  line += "\"}";
  return line;
}

void write_all(const char *p, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(1, p, size);
    if (n < 0) std::_Exit(3);
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 6) return 2;
  std::mt19937_64 rng(std::strtoull(argv[1], nullptr, 10));
  const long lines = std::strtol(argv[2], nullptr, 10);
  const std::size_t max_chunk = std::strtoul(argv[3], nullptr, 10);
  const std::size_t min_pad = std::strtoul(argv[4], nullptr, 10), max_pad = std::strtoul(argv[5], nullptr, 10);
  bool crlf = false;
  std::size_t tail = 0;
  for (int i = 6; i < argc; ++i) {
    if (std::strcmp(argv[i], "crlf") == 0) crlf = true;
    if (std::strncmp(argv[i], "tail=", 5) == 0) tail = std::strtoul(argv[i] + 5, nullptr, 10);
  }
  std::uniform_int_distribution<std::size_t> pad_size(min_pad, max_pad), chunk_size(1, max_chunk);
  std::uniform_int_distribution<int> pause(0, 63);

  std::string out;
  for (long n = 0; n < lines; ++n) out += line_text(n, pad_size(rng)) + (crlf ? "\r\n" : "\n");
  if (tail > 0) out += line_text(lines, pad_size(rng)).substr(0, tail);
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t size = std::min(chunk_size(rng), out.size() - at);
    write_all(out.data() + at, size);
    at += size;
    if (pause(rng) == 0) {
      timespec brief{0, 50 * 1000};
      nanosleep(&brief, nullptr);
    }
  }
  return 0;
}
