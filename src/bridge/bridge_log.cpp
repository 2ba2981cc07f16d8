#include "bridge/bridge_log.h"

#include "app/trace.h"
#include "platform/stderr_write.h"

#include <algorithm>

namespace zolt::bridge {

namespace {

constexpr std::string_view kTag = "[bridge] ";
// A pipe takes a write of up to one page whole; a larger one may mix with other threads' lines.
constexpr std::size_t kOneWriteBytes = 4096;

// Appends "[bridge] text\n". Most texts hold no control character and go in as they are; the
// request path logs several lines per request, so the escape's copy is kept for the others.
void append_line(std::string &out, std::string_view text) {
  out += kTag;
  const bool plain = std::none_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7f;
  });
  if (plain) {
    out += text;
  } else {
    out += escape_for_line(text);
  }
  out.push_back('\n');
}

}  // namespace

void bridge_log(std::string_view text) {
  std::string line;
  line.reserve(kTag.size() + text.size() + 1);
  append_line(line, text);
  platform::write_stderr(line);
}

void bridge_log_lines(const std::vector<std::string> &texts) {
  std::string lines;
  for (const auto &text : texts) {
    if (!lines.empty() && lines.size() + kTag.size() + text.size() + 1 > kOneWriteBytes) {
      platform::write_stderr(lines);
      lines.clear();
    }
    append_line(lines, text);
  }
  if (!lines.empty()) platform::write_stderr(lines);
}

}  // namespace zolt::bridge
