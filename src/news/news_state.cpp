/*
 * Serves the merged calendar from a cache, or refreshes it by fetching both feeds together.
 * get_finance_news keeps the cache lock for the whole refresh, fetch_both sends the requests, and
 * read_feed turns each reply into records or an error text. When one feed fails, the records of
 * the other are still used. Registering the state in the app context is guarded by a separate
 * lock, and its addresses, clocks and cancel test are functions that can be replaced.
 */
#include "news/news_state.h"

#include "app/network_pool.h"
#include "app/settings.h"
#include "app/trace.h"
#include "news/calendar_feeds.h"
#include "platform/http_client.h"

#include <algorithm>

namespace zolt::news {
namespace {

// An unset error means the feed succeeded, even when it holds no records.
struct FeedResult {
  std::vector<NewsRecord> records;
  std::optional<std::string> error;
};

// The weekly path begins with a slash, so a base address ending in one would produce a double
// slash.
std::string without_trailing_slashes(std::string s) {
  while (!s.empty() && s.back() == '/')
    s.pop_back();
  return s;
}

platform::HttpRequest feed_request(const NewsState &state, const std::string &url) {
  platform::HttpRequest r;
  r.url = url;
  r.headers = {{"User-Agent", kNewsUserAgent}, {"Accept", "application/json"}};
  r.connect_timeout = state.request_timeout;
  r.total_timeout = state.request_timeout;
  r.keep_going = state.keep_going;
  return r;
}

FeedResult read_feed(const char *prefix, const platform::HttpResponse &res,
                     FeedParse (*parse)(std::string_view)) {
  FeedResult out;
  if (!res.transport_ok()) {
    out.error = std::string(prefix) + " request: " + res.error_text;
    return out;
  }
  // A status outside 400 to 599 goes on to the parser, whose verdict on the body then decides.
  if (res.status >= 400 && res.status <= 599) {
    out.error = std::string(prefix) + " status: " + platform::http_status_text(res.status);
    return out;
  }
  FeedParse parsed = parse(res.body);
  if (!parsed.ok()) {
    out.error = std::string(prefix) + " json: " + parsed.error();
    return out;
  }
  out.records = std::move(parsed).value();
  return out;
}

// Both feeds at once on this thread; a feed without an address fails like an unreachable one.
std::pair<FeedResult, FeedResult> fetch_both(const NewsState &state) {
  std::optional<std::string> macro = state.macro_url ? state.macro_url() : std::nullopt;
  std::optional<std::string> weekly = state.weekly_url ? state.weekly_url() : std::nullopt;
  std::vector<platform::HttpRequest> requests;
  if (macro && !macro->empty())
    requests.push_back(
        feed_request(state, without_trailing_slashes(*macro) + wscn_request_path(state.unix_now())));
  if (weekly && !weekly->empty())
    requests.push_back(feed_request(state, without_trailing_slashes(*weekly) + std::string(kFfRequestPath)));
  std::vector<platform::HttpResponse> answers = platform::http_perform_all(requests);
  // Answers keep the order of the requests, and a feed without an address has no slot. With only
  // the weekly address set, its answer is answers[0], so the conditions below must match those
  // that filled the requests.
  std::size_t next = 0;
  FeedResult wscn, ff;
  if (macro && !macro->empty())
    wscn = read_feed("wscn", answers[next++], parse_wscn_reply);
  else
    wscn.error = "wscn request: 未设置地址（news.macro_url）";
  if (weekly && !weekly->empty())
    ff = read_feed("ff", answers[next++], parse_ff_reply);
  else
    ff.error = "ff request: 未设置地址（news.weekly_url）";
  return {std::move(wscn), std::move(ff)};
}

}  // namespace

std::shared_ptr<NewsState> build_http_client() {
  auto state = std::make_shared<NewsState>();
  state->macro_url = [] { return setting("news.macro_url"); };
  state->weekly_url = [] { return setting("news.weekly_url"); };
  state->unix_now = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  return state;
}

namespace {
// Held by both entry points, so two first callers of news_state cannot each register a state.
// build_and_register relies on its caller holding it.
std::mutex register_mu;

std::shared_ptr<NewsState> build_and_register(AppContext &app) {
  auto state = build_http_client();
  // The weak pointer keeps the state from prolonging the pool's life; a pool that is gone counts
  // as a request to stop.
  state->keep_going = [pool = std::weak_ptr<NetworkPool>(network_pool(app))] {
    auto p = pool.lock();
    return p && !p->closing();
  };
  app.state.put(state);
  return state;
}
}  // namespace

std::shared_ptr<NewsState> build_http_client(AppContext &app) {
  std::lock_guard lock(register_mu);
  return build_and_register(app);
}

std::shared_ptr<NewsState> news_state(AppContext &app) {
  std::lock_guard lock(register_mu);
  auto state = app.state.get<NewsState>();
  return state ? state : build_and_register(app);
}

int effective_min_importance(std::optional<int> requested) {
  if (!requested) return 3;
  if (*requested == 0) return 1;
  return std::min(*requested, 3);
}

NewsResponse get_finance_news(NewsState &state, std::optional<int> min_importance, bool force) {
  const int min = effective_min_importance(min_importance);
  std::lock_guard lock(state.cache_mu);
  NewsCache &cache = state.cache;
  // The limit is inclusive, so a list exactly 300 s old is still served. Before the first refresh
  // fetched_at is unset, which leads to a fetch.
  if (!force && cache.fetched_at && state.now() - *cache.fetched_at <= kNewsCacheLifetime)
    return {filter_news_by_importance(cache.items, min), true, cache.sources};

  auto [wscn, ff] = fetch_both(state);
  std::vector<NewsRecord> merged;
  NewsSources sources;
  if (wscn.error) {
    write_stderr_line("[news_proxy] wallstreetcn failed: " + escape_for_line(*wscn.error));
  } else {
    sources.wallstreetcn = true;
    merged = std::move(wscn.records);
  }
  if (ff.error) {
    write_stderr_line("[news_proxy] forexfactory failed: " + escape_for_line(*ff.error));
  } else {
    sources.forexfactory = true;
    // The weekly records go last, so at equal times the stable sort in dedupe_news_records lets
    // the wallstreetcn record survive.
    merged.insert(merged.end(), std::make_move_iterator(ff.records.begin()),
                  std::make_move_iterator(ff.records.end()));
  }
  // Cached with the flags it came from, so a cached answer never claims feeds that failed.
  cache.items = dedupe_news_records(std::move(merged));
  cache.sources = sources;
  // Stamped after the fetch, so the time spent waiting for the feeds does not shorten the cache's
  // lifetime.
  cache.fetched_at = state.now();
  return {filter_news_by_importance(cache.items, min), false, sources};
}

}  // namespace zolt::news
