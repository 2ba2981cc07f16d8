// ZOLTcore stand-in: a simulated broker behind the trading bridge's line protocol.
//   ZOLTcore                   serve requests on stdin/stdout (how the terminal starts it)
//   ZOLTcore --hash-password   read a password on stdin, print its salted hash for accounts.json
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "bridge.h"
#include "log.h"
#include "password.h"
#include "settings.h"

using namespace zolt::sim;

namespace {

constexpr std::size_t kMaxLineBytes = 16u << 20;

int hash_password_tool() {
  std::string password;
  std::getline(std::cin, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) {
    std::cerr << "no password on standard input\n";
    return 2;
  }
  std::string record = hash_password(password);
  if (record.empty()) {
    std::cerr << "hashing failed\n";
    return 1;
  }
  std::cout << record << "\n";
  return 0;
}

void serve() {
  Settings settings = read_settings();
  set_verbose(settings.verbose);
  Bridge bridge(settings);
  bridge.start();
  log_line("ZoltSim bridge ready: root=" + settings.root.string() + " seed=" + std::to_string(settings.seed) +
           (settings.start_utc ? " now=" + std::to_string(*settings.start_utc) : "") +
           " speed=" + std::to_string(settings.speed));

  const FaultPlan &faults = bridge.faults();
  std::string pending;
  std::vector<char> buf(1 << 16);
  int64_t lines = 0;
  // Inside a line that grew past the limit: its bytes so far are counted, not kept.
  bool discarding = false;
  std::size_t discarded = 0;
  bool paused = false;
  while (true) {
    ssize_t n = ::read(STDIN_FILENO, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Everything before the new bytes holds no newline: only they need scanning.
    std::size_t scan = pending.size();
    pending.append(buf.data(), static_cast<std::size_t>(n));
    std::size_t start = 0;
    bridge.begin_input_block();
    while (true) {
      std::size_t nl = pending.find('\n', std::max(start, scan));
      if (nl == std::string::npos) break;
      std::size_t length = nl - start;
      // The limit holds whichever read the line's end arrives in.
      if (discarding) bridge.drop_overlong_line(discarded + length, kMaxLineBytes);
      else if (length > kMaxLineBytes) bridge.drop_overlong_line(length, kMaxLineBytes);
      else {
        // A long line takes a while to parse: what is already answered goes out first.
        if (length > buf.size()) {
          bridge.end_input_block();
          bridge.begin_input_block();
        }
        bridge.handle_line(std::string_view(pending).substr(start, length));
      }
      discarding = false;
      start = nl + 1;
      ++lines;
      if (!paused && faults.pause_stdin_ms > 0 && lines >= faults.pause_after_lines) {
        paused = true;
        log_line("fault: stdin paused for " + std::to_string(faults.pause_stdin_ms) + " ms");
        bridge.end_input_block();
        std::this_thread::sleep_for(std::chrono::milliseconds(faults.pause_stdin_ms));
        bridge.begin_input_block();
      }
    }
    bridge.end_input_block();
    pending.erase(0, start);
    if (discarding || pending.size() > kMaxLineBytes) {
      if (!discarding) discarded = 0;
      discarding = true;
      discarded += pending.size();
      pending.clear();
    }
  }
  // A dropped line cut short by the end of input was still received.
  if (discarding) bridge.drop_overlong_line(discarded, kMaxLineBytes);
  log_line("stdin closed, exiting");
  bridge.exit_now(0);
}

}  // namespace

int main(int argc, char **argv) {
  // A reader that went away must surface as a failed write, never as a kill.
  ::signal(SIGPIPE, SIG_IGN);
  if (argc > 1) {
    if (std::strcmp(argv[1], "--hash-password") == 0) return hash_password_tool();
    std::cerr << "usage: ZOLTcore            (serve the bridge protocol on stdin/stdout)\n"
                 "       ZOLTcore --hash-password < password\n";
    return 2;
  }
  serve();
}
