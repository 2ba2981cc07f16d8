/*
 * Answers a keyword search of the broker directory from a cache, or by one query per platform when
 * the cache has nothing fresh. The rows of the queries are joined, filtered to the market, sorted
 * and summed up in a message. A reply is stored only when no query failed, so a passing outage is
 * not replayed for the cache's lifetime. Searches on several threads share the cache under its
 * mutex, but the queries run outside it, so two threads that miss the same key may both query and
 * the later store wins.
 */
#include "accounts/broker_search.h"

#include "app/unicode_text.h"

#include <algorithm>

namespace zolt::accounts {
namespace {

std::string summary(const std::vector<BrokerRow> &rows, const std::string &keyword) {
  if (rows.empty())
    return "未找到包含「" + keyword + "」的在线券商记录，可尝试粘贴服务器 IP:端口 或安装 MT5 终端";
  std::size_t mt4 = 0, mt5 = 0;
  for (const BrokerRow &row : rows) {
    if (row.platform == "MT4") ++mt4;
    if (row.platform == "MT5") ++mt5;
  }
  std::string parts;
  if (mt4 > 0) parts += "MT4 " + std::to_string(mt4) + " 条";
  // The separator appears only when an MT4 part came first: 2 and 3 rows give "MT4 2 条，MT5 3 条", 0
  // and 3 give just "MT5 3 条".
  if (mt5 > 0) parts += (parts.empty() ? "" : "，") + std::string("MT5 ") + std::to_string(mt5) + " 条";
  return "在线找到 " + std::to_string(rows.size()) + " 条（" + parts + "）";
}

// The order here is the order of the queries, and so of the error texts when both fail.
std::vector<BrokerPlatform> platforms_of(std::string_view market) {
  if (market == "all") return {BrokerPlatform::MT4, BrokerPlatform::MT5};
  if (market == "MT4") return {BrokerPlatform::MT4};
  if (market == "MT5") return {BrokerPlatform::MT5};
  return {};
}

}  // namespace

json broker_search_reply_json(const BrokerSearchReply &reply) {
  json rows = json::array();
  for (const BrokerRow &row : reply.rows) rows.push_back(broker_row_json(row));
  return {{"rows", std::move(rows)},
          {"message", reply.message ? json(*reply.message) : json(nullptr)},
          {"cached", reply.cached ? json(*reply.cached) : json(nullptr)}};
}

BrokerSearchCache::BrokerSearchCache(Clock now, Fetch fetch) : now_(std::move(now)), fetch_(std::move(fetch)) {}

// Returns a copy made under the lock, so the caller may move its rows out without touching the
// cache. An entry aged exactly 300,000 ms is already stale; it stays in the map until the next
// store under its key.
std::optional<BrokerSearchCache::Entry> BrokerSearchCache::fresh(const std::string &key) const {
  std::lock_guard lock(mu_);
  auto it = entries_.find(key);
  if (it == entries_.end() || now_() - it->second.stored >= kLifetime) return std::nullopt;
  return it->second;
}

void BrokerSearchCache::store(const std::string &key, std::vector<BrokerRow> rows, std::optional<std::string> message) {
  auto stored = now_();
  std::lock_guard lock(mu_);
  entries_[key] = Entry{std::move(rows), std::move(message), stored};
}

BrokerSearchCache &broker_search_cache() {
  static BrokerSearchCache cache;
  return cache;
}

BrokerSearchReply search_brokers_online(std::string_view keyword, std::string_view market, BrokerSearchCache &cache) {
  BrokerSearchReply reply;
  const std::string trimmed = text::trim(keyword);
  if (trimmed.empty()) {
    reply.message = "请输入券商关键词";
    return reply;
  }
  // The market is part of the key, so "abc|all" and "abc|MT5" are separate entries. Letter case is
  // kept, so "ABC" and "abc" are too.
  const std::string key = trimmed + "|" + std::string(market);
  if (auto entry = cache.fresh(key)) {
    reply.rows = std::move(entry->rows);
    reply.message = std::move(entry->message);
    reply.cached = true;
    return reply;
  }

  std::string failures;
  for (BrokerPlatform platform : platforms_of(market)) {
    DirectoryRows found = cache.fetch(trimmed, platform);
    if (!found.ok()) {
      reply.service_failed = true;
      failures += (failures.empty() ? "" : "；") + std::string(platform_name(platform)) + " " + found.error();
      // One platform's failure does not discard the other's rows; it only keeps the reply out of
      // the cache.
      continue;
    }
    for (BrokerRow &row : *found) reply.rows.push_back(std::move(row));
  }
  if (market != "all")
    std::erase_if(reply.rows, [&](const BrokerRow &row) { return row.platform != market; });
  // Company first, then platform, then server; rows equal in all three keep the order in which
  // they arrived.
  std::stable_sort(reply.rows.begin(), reply.rows.end(), [](const BrokerRow &a, const BrokerRow &b) {
    if (a.company != b.company) return a.company < b.company;
    if (a.platform != b.platform) return a.platform < b.platform;
    return a.server_name < b.server_name;
  });

  // A failing service is not "not found": it is said so, and asked again next time.
  if (reply.service_failed && reply.rows.empty()) {
    reply.message = failures;
    return reply;
  }
  reply.message = summary(reply.rows, trimmed);
  if (!reply.service_failed) cache.store(key, reply.rows, reply.message);
  return reply;
}

}  // namespace zolt::accounts
