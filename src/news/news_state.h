// The calendar's shared state: the client settings both feeds are fetched with and the merged
// list of the last refresh, with the source flags it was built from.
#pragma once

#include "news/news_record.h"

#include "app/app_context.h"
#include "app/json.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zolt::news {

inline constexpr std::chrono::seconds kNewsCacheLifetime{300};
inline constexpr std::chrono::seconds kNewsRequestTimeout{12};
inline constexpr const char *kNewsUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) ZOLT-Terminal/1.0";

struct NewsCache {
  std::vector<NewsRecord> items;  // every importance
  NewsSources sources;            // which feeds the items came from
  std::optional<std::chrono::steady_clock::time_point> fetched_at;
};

struct NewsState {
  // Held across a refresh: concurrent calls wait for it and are then served from the cache.
  std::mutex cache_mu;
  NewsCache cache;
  // The base addresses, read at each refresh: settings "news.macro_url" and "news.weekly_url".
  std::function<std::optional<std::string>()> macro_url, weekly_url;
  std::function<std::chrono::steady_clock::time_point()> now = [] {
    return std::chrono::steady_clock::now();
  };
  std::function<std::int64_t()> unix_now;  // whole UTC seconds
  std::chrono::milliseconds request_timeout = kNewsRequestTimeout;
  // Transfers end early when this says so (the network pool closing).
  std::function<bool()> keep_going;
};

// A state with the settings-backed addresses, the real clocks and an empty cache.
std::shared_ptr<NewsState> build_http_client();
// Setup's once-only step: that state, its transfers ending with the network pool, registered.
std::shared_ptr<NewsState> build_http_client(AppContext &app);
// The registered state (registered now when setup has not).
std::shared_ptr<NewsState> news_state(AppContext &app);

// The effective minimum importance: absent 3, 0 counts as 1, above 3 as 3.
int effective_min_importance(std::optional<int> requested);
// The whole command: cache check, or both feeds fetched together, merged and cached.
NewsResponse get_finance_news(NewsState &state, std::optional<int> min_importance, bool force);

}  // namespace zolt::news
