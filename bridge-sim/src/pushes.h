// Unsolicited lines: quote pushes for the symbols an account subscribed (push_sub), and position
// pushes of MT5 accounts whenever their positions change (and once a second while they hold any,
// so that floating profit stays current). The same thread also carries out stops, take-profits and
// pending orders as the simulated time passes.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brokerage.h"
#include "line_writer.h"
#include "market.h"
#include "symbols.h"

namespace zolt::sim {

class Subscriptions {
 public:
  struct Entry {
    std::string account;
    std::string symbol;  // broker name
    const SymbolSpec *symbol_info;
  };
  // Adds names to an account's set; returns every name the account is now subscribed to.
  std::vector<std::string> add(const std::string &account, const std::vector<ResolvedSymbol> &symbols);
  // Drops the account's set, or every set when `account` is blank; the number of names dropped.
  int remove(const std::string &account);
  // A copy of all entries, when they changed since `version` (which is updated).
  bool changed_since(uint64_t &version, std::vector<Entry> &out);

 private:
  std::mutex mutex_;
  std::map<std::string, std::map<std::string, const SymbolSpec *>> by_account_;
  uint64_t version_ = 1;
};

class Pusher {
 public:
  Pusher(Market &market, Brokerage &brokerage, Subscriptions &subscriptions, LineWriter &writer, int interval_ms);
  ~Pusher();
  void start();
  // Pushes the positions of an MT5 account now, to each of its sessions.
  void positions_changed(Account *account);
  uint64_t quotes_pushed() const { return quotes_pushed_; }

 private:
  void run();
  void push_quotes(const std::vector<Subscriptions::Entry> &entries, int64_t now, bool every_time);
  void forget_unsubscribed(const std::vector<Subscriptions::Entry> &entries);

  Market &market_;
  Brokerage &brokerage_;
  Subscriptions &subscriptions_;
  LineWriter &writer_;
  int interval_ms_;
  std::map<std::string, int64_t> last_tick_;  // account + symbol -> tick pushed last
  std::atomic<bool> stopping_{false};
  std::atomic<uint64_t> quotes_pushed_{0};
  std::thread thread_;
};

}  // namespace zolt::sim
