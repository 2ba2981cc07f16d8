/*
 * Queues numbered events for readers that each pass in their own position, and holds the exit code
 * for the waiting thread.
 */
#include "test_host.h"

namespace zolt::testhost {

void EventStream::push(std::string item) {
  std::lock_guard lock(mu_);
  // Ids start at 1, so a seen of 0 gets all that is held; past 4096 the oldest go, read or not.
  items_.emplace_back(next_++, std::move(item));
  while (items_.size() > 4096) items_.pop_front();
  cv_.notify_all();
}

std::vector<std::string> EventStream::wait_after(std::uint64_t &seen, int ms) {
  std::unique_lock lock(mu_);
  // Ids rise towards the back, so the last item alone shows whether anything is new.
  cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return closed_ || (!items_.empty() && items_.back().first > seen); });
  std::vector<std::string> out;
  for (auto &[id, item] : items_)
    if (id > seen) {
      out.push_back(item);
      seen = id;
    }
  return out;
}

void EventStream::close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  cv_.notify_all();
}

bool EventStream::closed() {
  std::lock_guard lock(mu_);
  return closed_;
}

void TestHost::emit(const std::string &event, const json &payload) {
  events_.push(dump_json(json::array({event, payload})));
}

void TestHost::emit_to(const std::string &label, const std::string &event, const json &payload) {
  if (label == "main") emit(event, payload);
}

void TestHost::request_exit(int code) {
  std::lock_guard lock(exit_mu_);
  // The first code stays: after request_exit(3), request_exit(0) changes nothing.
  if (!exit_code_) exit_code_ = code;
  exit_cv_.notify_all();
}

int TestHost::wait_for_exit() {
  std::unique_lock lock(exit_mu_);
  exit_cv_.wait(lock, [&] { return exit_code_.has_value(); });
  return *exit_code_;
}

}  // namespace zolt::testhost
