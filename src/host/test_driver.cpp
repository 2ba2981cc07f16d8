/*
 * Each setting is looked up once per process and kept in a function-local static, so a later
 * change to either has no effect; the script text is cached too, while the log file is opened anew
 * for each line.
 */
#include "host/test_driver.h"

#include "app/settings.h"

#include <fstream>
#include <iterator>

namespace zolt::host {

const std::string &test_driver_script() {
  static const std::string text = [] {
    auto path = setting("host.test_driver");
    if (!path || path->empty()) return std::string();
    std::ifstream in(*path, std::ios::binary);
    return in ? std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) : std::string();
  }();
  return text;
}

void test_log(HostOpCall &call, const json &args, const HostAnswer &answer) {
  static const std::optional<std::string> path = setting("host.test_log");
  if (!path || path->empty()) return answer(false, json("test log not enabled"));
  // Append mode keeps the lines of earlier calls, and the first call creates the file.
  std::ofstream out(*path, std::ios::app | std::ios::binary);
  if (!out) return answer(false, json("test log not writable"));
  json record = {{"label", call.from ? call.from->label : std::string()}, {"line", text_arg(args, "line")}};
  out << record.dump() << '\n';
  answer(true, nullptr);
}

}  // namespace zolt::host
