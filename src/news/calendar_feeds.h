// The two calendar feeds' reply formats, mapped to NewsRecord: the macro-data service
// ("wallstreetcn") and the weekly feed ("forexfactory").
#pragma once

#include "base/result.h"
#include "news/news_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::news {

// The records, or the reason the reply does not have the feed's shape.
using FeedParse = Result<std::vector<NewsRecord>>;

// Path and query of the macro-data request for the window [now - 1 day, now + 30 days].
std::string wscn_request_path(std::int64_t now_unix_seconds);
FeedParse parse_wscn_reply(std::string_view body);

inline constexpr std::string_view kFfRequestPath = "/ff_calendar_thisweek.json";
FeedParse parse_ff_reply(std::string_view body);

// The Chinese name of a currency's country or region, "" for a code outside the table.
std::string currency_country_name(std::string_view code);
// An RFC 3339 date-time with offset to milliseconds since the epoch (fractions below a
// millisecond dropped); nullopt when it is not one.
std::optional<std::int64_t> parse_rfc3339_millis(std::string_view text);

}  // namespace zolt::news
