/*
 * Holds a process-wide list of login passwords that remember_secret fills and redact_secrets masks
 * in a copy of the given text, both under one mutex.
 */
#include "bridge/secret_redactor.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

namespace zolt::bridge {
namespace {

constexpr std::size_t kMinMasked = 4;
constexpr std::size_t kMaxRemembered = 64;

struct Secrets {
  std::mutex mu;
  std::deque<std::string> items;
  std::atomic<bool> any{false};  // the common case, no login yet, skips the lock
};

Secrets &secrets() {
  static Secrets s;
  return s;
}

}  // namespace

void remember_secret(std::string_view secret) {
  if (secret.size() < kMinMasked) return;
  Secrets &s = secrets();
  std::lock_guard lock(s.mu);
  if (std::find(s.items.begin(), s.items.end(), secret) != s.items.end()) return;
  s.items.emplace_back(secret);
  if (s.items.size() > kMaxRemembered) s.items.pop_front();
  // Longest first, so a password containing another is masked whole.
  std::sort(s.items.begin(), s.items.end(), [](const auto &a, const auto &b) { return a.size() > b.size(); });
  s.any = true;
}

std::string redact_secrets(std::string_view text) {
  std::string out(text);
  Secrets &s = secrets();
  if (!s.any.load(std::memory_order_relaxed)) return out;
  std::lock_guard lock(s.mu);
  for (const auto &secret : s.items) {
    // The search resumes after the six asterisks just written. A secret "****" would otherwise be
    // found again inside its own mask and the loop would not end; here the match at 0 continues at
    // 6.
    for (std::size_t pos = out.find(secret); pos != std::string::npos; pos = out.find(secret, pos + 6))
      out.replace(pos, secret.size(), "******");
  }
  return out;
}

}  // namespace zolt::bridge
