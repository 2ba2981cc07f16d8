// Floor for the stand-in's ping benchmark: a peer that does the essential work of a ping with
// the same JSON library and nothing else. It parses every request line, answers it with the
// stand-in's reply to a ping of an unknown session, and writes one block per block read.
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace {

using nlohmann::json;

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

void answer(std::string_view line, std::string &out) {
  json request = json::parse(line, nullptr, false);
  if (!request.is_object() || !request.contains("id")) return;
  std::string account = request.value("accountId", "");
  json reply{{"id", request["id"]},
             {"ok", true},
             {"data",
              {{"pong", true}, {"pending", false}, {"source", "none"}, {"platform", ""}, {"accountId", account}}}};
  out += reply.dump();
  out += '\n';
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
    std::size_t start = 0, nl;
    out.clear();
    while ((nl = pending.find('\n', start)) != std::string::npos) {
      answer(std::string_view(pending).substr(start, nl - start), out);
      start = nl + 1;
    }
    pending.erase(0, start);
    if (!out.empty() && !write_all(out)) return 1;
  }
}
