/*
 * Feeds clients from one background thread that runs three jobs on their own deadlines: quotes for
 * subscribed names, a check of triggers on the accounts, and a position heartbeat. Request
 * handling and that thread meet in Subscriptions, whose mutex guards the name sets; a version
 * number tells the loop when to take a fresh copy, so quotes are built without holding the lock.
 * Each push leaves as one JSON line through the shared writer.
 */
#include "pushes.h"

#include <chrono>
#include <iterator>
#include <set>

namespace zolt::sim {

using nlohmann::json;

namespace {
constexpr int64_t kTriggerCheckMs = 100;
constexpr int64_t kPositionHeartbeatMs = 1000;

// Deadlines run on the steady clock, while quotes and timestamps use the market's own time, so the
// pace of the loop does not depend on simulated time.
int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

std::vector<std::string> Subscriptions::add(const std::string &account, const std::vector<ResolvedSymbol> &symbols) {
  std::lock_guard lock(mutex_);
  auto &set = by_account_[account];
  for (const auto &s : symbols) set[s.broker_name] = s.symbol_info;
  ++version_;
  std::vector<std::string> names;
  for (const auto &[name, _] : set) names.push_back(name);
  return names;
}

int Subscriptions::remove(const std::string &account) {
  std::lock_guard lock(mutex_);
  int n = 0;
  if (account.empty()) {
    for (const auto &[_, set] : by_account_) n += static_cast<int>(set.size());
    by_account_.clear();
  } else if (auto it = by_account_.find(account); it != by_account_.end()) {
    n = static_cast<int>(it->second.size());
    by_account_.erase(it);
  }
  ++version_;
  return n;
}

bool Subscriptions::changed_since(uint64_t &version, std::vector<Entry> &out) {
  std::lock_guard lock(mutex_);
  // The set's version begins at 1 and the loop's copy at 0, so the first call reports a change
  // even with nothing subscribed.
  if (version == version_) return false;
  version = version_;
  out.clear();
  for (const auto &[account, set] : by_account_)
    for (const auto &[name, symbol_info] : set) out.push_back({account, name, symbol_info});
  return true;
}

Pusher::Pusher(Market &market, Brokerage &brokerage, Subscriptions &subscriptions, LineWriter &writer,
               int interval_ms)
    : market_(market), brokerage_(brokerage), subscriptions_(subscriptions), writer_(writer),
      interval_ms_(interval_ms) {}

// The loop sleeps at most 50 ms at a time, so it soon sees the flag. Without a prior start() there
// is no thread to join.
Pusher::~Pusher() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

void Pusher::start() { thread_ = std::thread([this] { run(); }); }

void Pusher::positions_changed(Account *account) {
  if (!account || !account->is_mt5()) return;
  std::vector<std::string> sessions = brokerage_.sessions_of(account);
  if (sessions.empty()) return;
  json rows = account->position_rows();
  for (const auto &id : sessions) {
    json push{{"type", "push_position"}, {"accountId", id}, {"positions", rows},
              {"ts", market_.wall_ms() / 1000}};
    writer_.write_push(push.dump(-1, ' ', false, json::error_handler_t::replace));
  }
}

void Pusher::push_quotes(const std::vector<Subscriptions::Entry> &entries, int64_t now, bool every_time) {
  for (const auto &e : entries) {
    Quote q = market_.quote(*e.symbol_info, now);
    // The same account, newline and symbol key is built in forget_unsubscribed; the two must stay
    // identical or remembered ticks would be dropped.
    std::string key = e.account + '\n' + e.symbol;
    auto it = last_tick_.find(key);
    if (!every_time && it != last_tick_.end() && it->second == q.tick_wall_ms) continue;
    last_tick_[key] = q.tick_wall_ms;
    // The midpoint gets one digit more than the price: bid 1.08500 and ask 1.08513 give 1.085065.
    json push{{"type", "push_quote"},
              {"accountId", e.account},
              {"symbol", e.symbol},
              {"resolved", e.symbol},
              {"bid", q.bid},
              {"ask", q.ask},
              {"mid", round_to_digits((q.bid + q.ask) / 2, e.symbol_info->digits + 1)},
              {"ts", q.tick_wall_ms / 1000}};
    if (writer_.write_push(push.dump(-1, ' ', false, json::error_handler_t::replace))) ++quotes_pushed_;
  }
}

// A name subscribed anew gets its current quote at once; one that stays subscribed is pushed
// only when its quote changes, as before the change of subscriptions.
void Pusher::forget_unsubscribed(const std::vector<Subscriptions::Entry> &entries) {
  std::set<std::string> kept;
  for (const auto &e : entries) kept.insert(e.account + '\n' + e.symbol);
  for (auto it = last_tick_.begin(); it != last_tick_.end();)
    it = kept.count(it->first) ? std::next(it) : last_tick_.erase(it);
}

void Pusher::run() {
  uint64_t version = 0;
  std::vector<Subscriptions::Entry> entries;
  // Zero deadlines make quotes and triggers run on the first pass; the heartbeat waits a second.
  int64_t next_quotes = 0, next_triggers = 0, next_heartbeat = steady_ms() + kPositionHeartbeatMs;
  std::map<const Account *, uint64_t> seen_versions;
  while (!stopping_) {
    int64_t t = steady_ms();
    if (subscriptions_.changed_since(version, entries)) forget_unsubscribed(entries);
    if (t >= next_quotes) {
      push_quotes(entries, market_.wall_ms(), interval_ms_ == 0);
      next_quotes = t + interval_ms_;
    }
    if (t >= next_triggers) {
      for (const auto &a : brokerage_.accounts())
        if (a->apply_triggers()) positions_changed(a.get());
      next_triggers = t + kTriggerCheckMs;
    }
    if (t >= next_heartbeat) {
      for (const auto &a : brokerage_.accounts()) {
        // The version is read before the rows, so a change landing in between differs from the
        // stored value and is pushed on the next beat. Comparing versions also lets an account
        // that has just become empty send its empty list.
        uint64_t v = a->positions_version();
        bool holds = !a->position_rows().empty();
        if (holds || seen_versions[a.get()] != v) positions_changed(a.get());
        seen_versions[a.get()] = v;
      }
      next_heartbeat = t + kPositionHeartbeatMs;
    }
    // With interval 0 and something subscribed the loop does not sleep at all.
    if (interval_ms_ == 0 && !entries.empty()) continue;
    int64_t next = std::min(next_triggers, next_heartbeat);
    if (interval_ms_ > 0) next = std::min(next, next_quotes);
    // With deadlines 100, 250 and 1000 ms away the wait is 100, capped to 50 so that new
    // subscriptions and a stop are noticed early.
    int64_t wait = std::max<int64_t>(1, next - steady_ms());
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(wait, 50)));
  }
}

}  // namespace zolt::sim
