#include "fakes/stand_in.h"

#include "app/json.h"
#include "bridge/pipe_lines.h"
#include "platform/process.h"

#include <chrono>

namespace zolt::testing {

std::filesystem::path stand_in_root() { return std::filesystem::path(ZOLT_BUILD_DIR) / "resources"; }

std::filesystem::path stand_in_executable() { return stand_in_root() / "ZOLTcore" / "ZOLTcore"; }

bool stand_in_built() { return std::filesystem::exists(stand_in_executable()); }

std::string stand_in_password_hash(const std::string &password) {
  // Spawned without a shell: the password reaches the tool byte for byte, whatever it holds.
  platform::SpawnOptions options;
  options.executable = stand_in_executable();
  options.args = {"--hash-password"};
  // Its error output is not piped, so there is no second stream to drain here.
  options.pipe_stderr = false;
  auto started = platform::spawn_process(options);
  if (!started.child) return "";
  platform::ChildProcess child = std::move(*started.child);
  platform::write_all(child.stdin_fd(), password.data(), password.size());
  // Ends the tool's input before its answer is read.
  child.close_stdin();
  std::string hash;
  {
    bridge::PipeLines out(child.take_stdout());
    // The hash is the first output line; it stays empty if none comes.
    out.next(hash);
  }
  // A tool still running after ten seconds is killed and reaped, so no process is left behind.
  if (!child.wait_for(std::chrono::seconds(10))) child.kill_and_reap();
  return hash;
}

std::string stand_in_accounts_text(const std::string &mt5_password, const std::string &mt4_password,
                                   const std::vector<std::string> &mt5_access_points) {
  // The first account's cash flow nets 10000 - 1000 = 9000. The second sets no currency,
  // commission or access points.
  json doc{{"accounts",
            {{{"platform", "MT5"},
              {"server", "ZoltSim-Demo"},
              {"login", "5001001"},
              {"passwordHash", stand_in_password_hash(mt5_password)},
              {"currency", "USD"},
              {"leverage", 100},
              {"commissionPerLot", 7.0},
              {"accessPoints", mt5_access_points},
              {"cashflow", {{{"time", "2024-01-08 09:30:00"}, {"type", "deposit"}, {"amount", 10000}},
                            {{"time", "2024-02-01 10:00:00"}, {"type", "withdraw"}, {"amount", 1000}}}}},
             {{"platform", "MT4"},
              {"server", "ZoltSim-Demo4"},
              {"login", "4001001"},
              {"passwordHash", stand_in_password_hash(mt4_password)},
              {"leverage", 200},
              {"symbolSuffix", "m"},
              {"cashflow", {{{"time", "2024-02-01 08:00:00"}, {"type", "deposit"}, {"amount", 5000}}}}}}}};
  return doc.dump(2);
}

}  // namespace zolt::testing
