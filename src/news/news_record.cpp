/*
 * Turns calendar records into JSON, and merges, orders and filters lists of them. Deduplication
 * sorts by time and then builds a text key from the UTC date, the code and a normalised title, so
 * one event reported twice collapses even when punctuation, case or hour differ. The date and
 * title helpers carry the key's rules, so a change in either changes which events count as the
 * same.
 */
#include "news/news_record.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace zolt::news {
namespace {

json optional_text(const std::optional<std::string> &v) { return v ? json(*v) : json(nullptr); }

// Days since 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's civil_from_days).
void civil_from_days(std::int64_t z, std::int64_t &y, unsigned &m, unsigned &d) {
  // Moves the origin to 0000-03-01, which puts a leap day at the end of its year. Day 0 becomes
  // 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, so 1 January, and the last step turns 1969
  // into 1970.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

bool is_alphanumeric(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const int8_t t = u_charType(c);
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

}  // namespace

json to_json(const NewsRecord &r) {
  return {{"id", r.id},
          {"time", r.time},
          {"country", r.country},
          {"code", r.code},
          {"title", r.title},
          {"importance", r.importance},
          {"source", r.source},
          {"actual", optional_text(r.actual)},
          {"forecast", optional_text(r.forecast)},
          {"previous", optional_text(r.previous)},
          {"url", optional_text(r.url)}};
}

json to_json(const NewsResponse &r) {
  json list = json::array();
  for (const auto &e : r.events)
    list.push_back(to_json(e));
  return {{"events", std::move(list)},
          {"from_cache", r.from_cache},
          {"sources", {{"wallstreetcn", r.sources.wallstreetcn}, {"forexfactory", r.sources.forexfactory}}}};
}

std::string utc_date_text(std::int64_t millis) {
  // Floor division: a time before the epoch belongs to the day before.
  std::int64_t days = millis / 86'400'000;
  // For -1 the quotient is 0 and the remainder -1, so the day becomes -1 and the text 1969-12-31.
  if (millis % 86'400'000 < 0) --days;
  std::int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  // The calendar library of the feeds' consumers spans these years only.
  if (y < -262143 || y > 262142) return {};
  char buf[32];
  // Other years carry a sign, which counts towards the width of five: 10000 gives +10000 and -1
  // gives -0001.
  if (y >= 0 && y <= 9999)
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
  else
    std::snprintf(buf, sizeof buf, "%+05lld-%02u-%02u", static_cast<long long>(y), m, d);
  return buf;
}

std::string title_key(const std::string &title) {
  std::u16string kept;
  const auto *s = reinterpret_cast<const uint8_t *>(title.data());
  const int32_t n = static_cast<int32_t>(title.size());
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(s, i, n, c);
    // U8_NEXT gives a negative value for malformed UTF-8, so bad bytes are skipped and the scan
    // goes on.
    if (c < 0 || !is_alphanumeric(c)) continue;
    if (U_IS_BMP(c)) {
      kept += static_cast<char16_t>(c);
    } else {
      kept += static_cast<char16_t>(U16_LEAD(c));
      kept += static_cast<char16_t>(U16_TRAIL(c));
    }
  }
  UErrorCode err = U_ZERO_ERROR;
  // Lower-casing can lengthen text, hence the spare room; the real length is cut back below.
  std::u16string lower(kept.size() * 3 + 4, u'\0');
  int32_t len = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), kept.data(),
                             static_cast<int32_t>(kept.size()), "", &err);
  if (U_FAILURE(err)) return {};
  lower.resize(len);
  std::string out(lower.size() * 3 + 4, '\0');
  int32_t out_len = 0;
  err = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_len, lower.data(), len, &err);
  if (U_FAILURE(err)) return {};
  out.resize(out_len);
  return out;
}

std::vector<NewsRecord> dedupe_news_records(std::vector<NewsRecord> records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const NewsRecord &a, const NewsRecord &b) { return a.time < b.time; });
  std::unordered_set<std::string> seen;
  std::vector<NewsRecord> out;
  out.reserve(records.size());
  for (auto &r : records) {
    std::string key = utc_date_text(r.time) + "|" + r.code + "|" + title_key(r.title);
    // A title without letters or digits leaves its part empty, so two such events with the same
    // date and code count as one.
    if (seen.insert(std::move(key)).second) out.push_back(std::move(r));
  }
  return out;
}

std::vector<NewsRecord> filter_news_by_importance(const std::vector<NewsRecord> &records,
                                                  int min_importance) {
  std::vector<NewsRecord> out;
  for (const auto &r : records)
    if (r.importance >= min_importance) out.push_back(r);
  return out;
}

}  // namespace zolt::news
