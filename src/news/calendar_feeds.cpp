/*
 * Reads the replies of two economic-calendar feeds into NewsRecord lists with times in
 * milliseconds. Each parser walks its JSON through the small typed readers, which throw ShapeError
 * with the path of the bad field; the parser catches it and returns a Failure, so one wrongly
 * typed field loses the whole reply. Items that are well formed but unusable, such as those
 * without a title, are skipped instead. The second feed's dates are text and go through
 * parse_rfc3339_millis.
 */
#include "news/calendar_feeds.h"

#include "app/args.h"
#include "app/unicode_text.h"

#include <limits>

namespace zolt::news {
namespace {

// A reply of the wrong shape fails whole; this carries the reason out of the nested readers.
struct ShapeError {
  std::string text;
};

// Null means the key is absent; a JSON null is still found and returned. The pointer leads into
// obj and is valid only as long as obj is.
const json *member(const json &obj, const char *key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// For example, "data.items[3]" and "id" give "data.items[3].id".
std::string where(const std::string &path, const char *key) { return path.empty() ? key : path + "." + key; }

[[noreturn]] void wrong(const json &v, std::string_view expected, const std::string &path) {
  throw ShapeError{invalid_type(v, expected) + " at " + path};
}

// The fallback covers an absent key only; a null, a text or a fraction fails as a wrong type.
// Passing nullopt makes the field required.
std::int64_t read_i64(const json &obj, const char *key, const std::string &path,
                      std::optional<std::int64_t> fallback) {
  const json *v = member(obj, key);
  if (!v) {
    if (fallback) return *fallback;
    throw ShapeError{"missing field `" + std::string(key) + "` at " + path};
  }
  // Unsigned values are tested first because is_number_integer is true for them as well, and one
  // above the i64 maximum would turn negative in the cast.
  if (v->is_number_unsigned()) {
    if (v->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      throw ShapeError{"invalid value: " + describe_json_value(*v) + ", expected i64 at " + where(path, key)};
    return static_cast<std::int64_t>(v->get<std::uint64_t>());
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  wrong(*v, "i64", where(path, key));
}

// An absent key reads as empty text, but an explicit null is a wrong type and fails the reply.
std::string read_text(const json &obj, const char *key, const std::string &path) {
  const json *v = member(obj, key);
  if (!v) return {};
  if (!v->is_string()) wrong(*v, "a string", where(path, key));
  return v->get<std::string>();
}

// Accepts any type and treats absent and null alike, leaving the conversion to display_text.
json read_any(const json &obj, const char *key) {
  const json *v = member(obj, key);
  return v ? *v : json(nullptr);
}

// null stays null; a text is trimmed (empty becomes null); anything else is its compact JSON.
std::optional<std::string> display_text(const json &v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) {
    std::string t = text::trim(v.get<std::string>());
    if (t.empty()) return std::nullopt;
    return t;
  }
  return dump_json(v);
}

// Does not trim, so a text of spaces survives unless the caller trims it first.
std::optional<std::string> non_empty(std::string s) {
  if (s.empty()) return std::nullopt;
  return s;
}

// The limits are compared before multiplying, since signed overflow is undefined. Anything above
// 9223372036854775 seconds becomes the i64 maximum.
std::int64_t saturating_millis(std::int64_t seconds) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max(),
                         kMin = std::numeric_limits<std::int64_t>::min();
  if (seconds > kMax / 1000) return kMax;
  if (seconds < kMin / 1000) return kMin;
  return seconds * 1000;
}

// Counts days from 1970-01-01 in the Gregorian calendar. Years are taken to start in March, so the
// leap day falls at the end: 1970-01-01 becomes year 1969, era 4, year-of-era 369, day-of-year
// 306, and the sum comes to 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Subtracting 399 makes the division round down for negative years: January of year 0 has y = -1
  // and belongs to era -1.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Converts the parser's exception to ShapeError, the one type that the feed parsers catch.
json parse_body(std::string_view body) {
  try {
    return parse_json(body);
  } catch (const json::exception &e) {
    throw ShapeError{e.what()};
  }
}

}  // namespace

// Works in seconds and asks for one day back to 30 days ahead: now = 1000000 gives start=913600
// and end=3592000.
std::string wscn_request_path(std::int64_t now) {
  return "/apiv1/finance/macrodatas?start=" + std::to_string(now - 86'400) +
         "&end=" + std::to_string(now + 2'592'000);
}

FeedParse parse_wscn_reply(std::string_view body) {
  try {
    json reply = parse_body(body);
    if (!reply.is_object()) wrong(reply, "struct WscnResp", "reply");
    const std::int64_t code = read_i64(reply, "code", "reply", std::nullopt);
    if (code < std::numeric_limits<std::int32_t>::min() || code > std::numeric_limits<std::int32_t>::max())
      throw ShapeError{"invalid value: integer `" + std::to_string(code) + "`, expected i32 at code"};
    const json *data = member(reply, "data");
    if (!data) throw ShapeError{"missing field `data`"};
    if (!data->is_object()) wrong(*data, "struct WscnData", "data");
    std::vector<NewsRecord> out;
    // A missing items list is an empty result, whereas a missing data object is a failure.
    const json *items = member(*data, "items");
    if (!items) return out;
    if (!items->is_array()) wrong(*items, "a sequence", "data.items");
    for (std::size_t i = 0; i < items->size(); ++i) {
      const json &item = (*items)[i];
      const std::string path = "data.items[" + std::to_string(i) + "]";
      if (!item.is_object()) wrong(item, "struct WscnItem", path);
      // Every field is read (and type-checked) before an item may be skipped.
      const std::int64_t id = read_i64(item, "id", path, std::nullopt);
      const std::int64_t public_date = read_i64(item, "public_date", path, 0);
      std::string country = read_text(item, "country", path);
      std::string country_id = read_text(item, "country_id", path);
      const std::string title_raw = read_text(item, "title", path);
      const std::string event = read_text(item, "event", path);
      const std::int64_t importance = read_i64(item, "importance", path, 0);
      const json actual = read_any(item, "actual"), forecast = read_any(item, "forecast"),
                 previous = read_any(item, "previous");
      std::string uri = read_text(item, "uri", path);

      // A blank title falls back to the event text; with both blank the item is dropped.
      std::string title = text::trim(title_raw);
      if (title.empty()) title = text::trim(event);
      if (title.empty()) continue;
      NewsRecord r;
      r.id = "wscn-" + std::to_string(id);
      r.time = saturating_millis(public_date);
      r.country = std::move(country);
      r.code = std::move(country_id);
      r.title = std::move(title);
      // Values outside 1 to 3 become 1, so 4 is not lowered to 3. Testing the range first keeps
      // the narrowing cast exact.
      r.importance = importance >= 1 && importance <= 3 ? static_cast<int>(importance) : 1;
      r.source = "wallstreetcn";
      r.actual = display_text(actual);
      r.forecast = display_text(forecast);
      r.previous = display_text(previous);
      r.url = non_empty(std::move(uri));
      out.push_back(std::move(r));
    }
    return out;
  } catch (const ShapeError &e) {
    return Failure{e.text};
  }
}

FeedParse parse_ff_reply(std::string_view body) {
  try {
    json reply = parse_body(body);
    if (!reply.is_array()) wrong(reply, "a sequence", "reply");
    std::vector<NewsRecord> out;
    for (std::size_t i = 0; i < reply.size(); ++i) {
      const json &item = reply[i];
      const std::string path = "[" + std::to_string(i) + "]";
      if (!item.is_object()) wrong(item, "struct FfItem", path);
      const std::string title_raw = read_text(item, "title", path);
      const std::string country = read_text(item, "country", path);
      const std::string date = read_text(item, "date", path);
      const std::string impact = read_text(item, "impact", path);
      const std::string forecast = read_text(item, "forecast", path);
      const std::string previous = read_text(item, "previous", path);

      // The match is exact, so a different letter case also skips the item.
      int importance;
      if (impact == "Low")
        importance = 1;
      else if (impact == "Medium")
        importance = 2;
      else if (impact == "High")
        importance = 3;
      else
        continue;  // holidays and other markers are not events
      // Unreadable date text skips just this item, while a date that is not text has already
      // failed the reply.
      auto time = parse_rfc3339_millis(date);
      if (!time) continue;
      std::string title = text::trim(title_raw);
      if (title.empty()) continue;
      NewsRecord r;
      // The index is the item's position in the reply, skipped items included, which keeps ids
      // distinct when times are equal.
      r.id = "ff-" + std::to_string(i) + "-" + std::to_string(*time);
      r.time = *time;
      r.code = country;
      // An unknown currency shows its own code as the country.
      std::string name = currency_country_name(country);
      r.country = name.empty() ? country : name;
      r.title = std::move(title);
      r.importance = importance;
      r.source = "forexfactory";
      r.forecast = non_empty(text::trim(forecast));
      r.previous = non_empty(text::trim(previous));
      out.push_back(std::move(r));
    }
    return out;
  } catch (const ShapeError &e) {
    return Failure{e.text};
  }
}

std::string currency_country_name(std::string_view code) {
  static constexpr std::pair<std::string_view, std::string_view> kTable[] = {
      {"USD", "美国"},   {"EUR", "欧元区"}, {"JPY", "日本"},   {"GBP", "英国"}, {"AUD", "澳大利亚"},
      {"CAD", "加拿大"}, {"CHF", "瑞士"},   {"NZD", "新西兰"}, {"CNY", "中国"}, {"HKD", "中国香港"},
      {"SGD", "新加坡"}, {"KRW", "韩国"},   {"INR", "印度"},   {"BRL", "巴西"}, {"MXN", "墨西哥"},
      {"ZAR", "南非"},   {"TRY", "土耳其"}, {"RUB", "俄罗斯"}, {"SEK", "瑞典"}, {"NOK", "挪威"},
      {"DKK", "丹麦"},   {"PLN", "波兰"},
  };
  for (const auto &[c, name] : kTable)
    if (c == code) return std::string(name);
  return {};
}

// Requires a full date, time and zone at fixed positions, with nothing before or after; any
// departure gives nullopt.
std::optional<std::int64_t> parse_rfc3339_millis(std::string_view s) {
  auto digits = [&](std::size_t at, std::size_t n, int &out) {
    if (at + n > s.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      out = out * 10 + (s[i] - '0');
    }
    return true;
  };
  int year, month, day, hour, minute, second;
  // The length test comes before the first direct index, so the fixed positions up to s[16] exist.
  if (!digits(0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(5, 2, month) || s[7] != '-' ||
      !digits(8, 2, day))
    return std::nullopt;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
  if (!digits(11, 2, hour) || s[13] != ':' || !digits(14, 2, minute) || s[16] != ':' ||
      !digits(17, 2, second))
    return std::nullopt;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month < 1 || month > 12) return std::nullopt;
  const int month_days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  // Second 60 is allowed for leap seconds and counts as the first second of the next minute.
  if (day < 1 || day > month_days || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  std::size_t at = 19;
  std::int64_t millis_part = 0;
  if (at < s.size() && s[at] == '.') {
    ++at;
    std::size_t start = at;
    int kept = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      // Digits after the third are consumed but dropped, so .1239 gives 123; the loop below pads
      // .5 to 500.
      if (kept < 3) {
        millis_part = millis_part * 10 + (s[at] - '0');
        ++kept;
      }
      ++at;
    }
    if (at == start) return std::nullopt;
    while (kept < 3) {
      millis_part *= 10;
      ++kept;
    }
  }
  if (at >= s.size()) return std::nullopt;
  int offset_minutes = 0;
  if (s[at] == 'Z' || s[at] == 'z') {
    ++at;
  } else if (s[at] == '+' || s[at] == '-') {
    int oh, om;
    if (!digits(at + 1, 2, oh) || at + 3 >= s.size() || s[at + 3] != ':' || !digits(at + 4, 2, om) ||
        oh > 23 || om > 59)
      return std::nullopt;
    // The sign covers hours and minutes together: -05:30 is -330.
    offset_minutes = (s[at] == '-' ? -1 : 1) * (oh * 60 + om);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != s.size()) return std::nullopt;
  const std::int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // The offset is subtracted to reach UTC: 1970-01-02T00:00:00.5+01:00 is 86400 - 3600 = 82800
  // seconds, hence 82800500 milliseconds.
  const std::int64_t seconds = days * 86'400 + hour * 3'600 + minute * 60 + second - offset_minutes * 60;
  return seconds * 1000 + millis_part;
}

}  // namespace zolt::news
