/*
 * Checks a target and passes it as a single argument to xdg-open, with no shell between, while a
 * detached thread waits up to two minutes to reap the launcher. An empty result means that the
 * launcher started, not that a handler opened the target.
 */
#include "platform/opener.h"

#include "platform/process.h"

#include <thread>

namespace zolt::platform {
namespace {

std::string launch_opener(const std::string &target) {
  SpawnOptions o;
  o.executable = "/usr/bin/xdg-open";
  o.args = {target};
  o.pipe_stdin = o.pipe_stdout = o.pipe_stderr = false;
  auto r = spawn_process(o);
  if (!r.child) return r.error;
  // Reap it off the caller's thread; xdg-open returns once the handler has started.
  std::thread([child = std::move(*r.child)]() mutable { child.wait_for(std::chrono::minutes(2)); }).detach();
  return {};
}

}  // namespace

std::string open_url(const std::string &url) {
  if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0 && url.rfind("mailto:", 0) != 0)
    return "只能打开 http、https 或 mailto 地址";
  return launch_opener(url);
}

std::string open_path(const std::filesystem::path &path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return "文件不存在: " + path.string();
  return launch_opener(path.string());
}

std::string reveal_in_folder(const std::filesystem::path &path) {
  std::error_code ec;
  auto folder = std::filesystem::is_directory(path, ec) ? path : path.parent_path();
  if (!std::filesystem::is_directory(folder, ec)) return "文件夹不存在: " + folder.string();
  return launch_opener(folder.string());
}

}  // namespace zolt::platform
