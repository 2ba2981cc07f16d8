// One economic-calendar event, as both feeds are mapped to it.
#pragma once

#include "app/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zolt::news {

struct NewsRecord {
  std::string id;
  std::int64_t time = 0;  // milliseconds since the Unix epoch, UTC
  std::string country;
  std::string code;
  std::string title;
  int importance = 1;  // 1..3
  std::string source;  // "wallstreetcn" or "forexfactory"
  std::optional<std::string> actual, forecast, previous, url;
  bool operator==(const NewsRecord &) const = default;
};

struct NewsSources {
  bool wallstreetcn = false;
  bool forexfactory = false;
  bool operator==(const NewsSources &) const = default;
};

// The command's result: the events of the asked importance, whether they came from the cache,
// and which feeds the list was built from.
struct NewsResponse {
  std::vector<NewsRecord> events;
  bool from_cache = false;
  NewsSources sources;
};

json to_json(const NewsRecord &r);
json to_json(const NewsResponse &r);

// Sorts by time (stable) and drops every record whose UTC date, code and title key were seen
// before; the earliest (and at equal times the first) of each key survives.
std::vector<NewsRecord> dedupe_news_records(std::vector<NewsRecord> records);
std::vector<NewsRecord> filter_news_by_importance(const std::vector<NewsRecord> &records, int min_importance);

// The key's parts, for tests: "%Y-%m-%d" of the UTC date ("" outside the calendar's range) and the
// title with everything but letters and digits removed, lower-cased.
std::string utc_date_text(std::int64_t millis);
std::string title_key(const std::string &title);

}  // namespace zolt::news
