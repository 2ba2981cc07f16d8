// The cached broker search: MT4 and/or MT5 queries of the directory for one keyword, sorted, with
// a summary message, kept for five minutes.
#pragma once

#include "accounts/broker_directory.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::accounts {

struct BrokerSearchReply {
  std::vector<BrokerRow> rows;
  std::optional<std::string> message;
  std::optional<bool> cached;  // true from the cache, else none (never false)
  // The service failed (unreachable, an error status, an unreadable answer) for at least one
  // platform: such a reply is not cached. Not sent to the interface.
  bool service_failed = false;
};

// {rows, message, cached}
json broker_search_reply_json(const BrokerSearchReply &reply);

// Key "trimmed keyword|market" -> rows and message, with the instant they were stored. Entries are
// replaced, never removed. The lock is held only to look up and to store, never across a query.
class BrokerSearchCache {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Fetch = std::function<DirectoryRows(std::string_view keyword, BrokerPlatform platform)>;
  static constexpr std::chrono::milliseconds kLifetime{300'000};

  explicit BrokerSearchCache(Clock now = std::chrono::steady_clock::now, Fetch fetch = fetch_broker_directory);

  struct Entry {
    std::vector<BrokerRow> rows;
    std::optional<std::string> message;
    std::chrono::steady_clock::time_point stored;
  };
  // The entry when it was stored less than the lifetime ago.
  std::optional<Entry> fresh(const std::string &key) const;
  void store(const std::string &key, std::vector<BrokerRow> rows, std::optional<std::string> message);

  DirectoryRows fetch(std::string_view keyword, BrokerPlatform platform) const { return fetch_(keyword, platform); }

 private:
  Clock now_;
  Fetch fetch_;
  mutable std::mutex mu_;
  std::map<std::string, Entry> entries_;
};

// The process-wide cache, made on first use.
BrokerSearchCache &broker_search_cache();

// Market "all" (MT4 then MT5), "MT4" or "MT5" (any other text queries nothing). Never fails: a
// blank keyword answers "请输入券商关键词", a failing service answers its error in the message.
BrokerSearchReply search_brokers_online(std::string_view keyword, std::string_view market,
                                        BrokerSearchCache &cache = broker_search_cache());

}  // namespace zolt::accounts
