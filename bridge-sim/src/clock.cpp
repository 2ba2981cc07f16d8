/*
 * Produces simulated time and converts between instants, civil dates and text. SimClock scales the
 * real time elapsed since its construction, and the wall clock adds an offset of two or three
 * hours that is worked out from the date of the instant itself. The formatting and parsing
 * functions share the same day-count conversions, which work on whole days since 1970-01-01.
 * Divisions of times that may be negative are rounded down by hand, since C++ rounds toward zero.
 */
#include "clock.h"

#include <chrono>
#include <cstdio>

namespace zolt::sim {

namespace {

int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Day of the n-th Sunday (n >= 1) of a month.
int64_t nth_sunday(int64_t year, unsigned month, int n) {
  int64_t first = days_from_civil(year, month, 1);
  int wd = weekday_of_day(first);
  // The outer % 7 keeps a month that starts on a Sunday from skipping a week. March 2024 starts on
  // a Friday (5), so the first Sunday is 2 days on, the 3rd, and the second is the 10th.
  int64_t first_sunday = first + ((7 - wd) % 7);
  return first_sunday + 7 * (n - 1);
}

}  // namespace

// A negative speed becomes 0, so simulated UTC never runs backwards.
SimClock::SimClock(std::optional<int64_t> start_utc_seconds, double speed)
    : start_utc_ms_(start_utc_seconds ? *start_utc_seconds * 1000
                                      : std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count()),
      start_steady_ns_(steady_ns()),
      speed_(speed < 0 ? 0 : speed) {}

int64_t SimClock::utc_ms() const {
  // Measured on the steady clock, so changing the system time does not move the simulation. Two
  // real seconds at speed 60 add 120000 ms.
  double elapsed_ms = static_cast<double>(steady_ns() - start_steady_ns_) / 1e6;
  return start_utc_ms_ + static_cast<int64_t>(elapsed_ms * speed_);
}

int64_t SimClock::wall_ms() const { return utc_to_wall_ms(utc_ms()); }

// Howard Hinnant's civil-date algorithms.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the very end; January and February
  // belong to the year before. For 1970-01-01 the year is 1969, era 4, yoe 369, doy 306 and doe
  // 135080, and 584388 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civil_from_days(int64_t z, int64_t &year, unsigned &month, unsigned &day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March = 0, so 10 and 11 are January and February and belong to the next
  // calendar year.
  month = mp < 10 ? mp + 3 : mp - 9;
  year = y + (month <= 2);
}

int weekday_of_day(int64_t days) {
  int64_t wd = (days + 4) % 7;  // 1970-01-01 was a Thursday
  // The remainder of a negative day can be negative: day -5 gives -1, which becomes 6, a Saturday.
  return static_cast<int>(wd < 0 ? wd + 7 : wd);
}

int server_offset_hours(int64_t utc_ms) {
  int64_t utc_s = utc_ms / 1000;
  int64_t days = utc_s >= 0 ? utc_s / 86400 : (utc_s - 86399) / 86400;
  int64_t year;
  unsigned month, day;
  civil_from_days(days, year, month, day);
  // US summer time: second Sunday of March 02:00 EST (07:00 UTC) to first Sunday of November 02:00
  // EDT (06:00 UTC).
  int64_t dst_start = nth_sunday(year, 3, 2) * 86400 + 7 * 3600;
  // The end is exclusive. When it is reached the offset drops from 3 to 2, so wall time steps back
  // from 09:00 to 08:00 and that hour occurs twice; wall times are not strictly increasing.
  int64_t dst_end = nth_sunday(year, 11, 1) * 86400 + 6 * 3600;
  return (utc_s >= dst_start && utc_s < dst_end) ? 3 : 2;
}

int64_t utc_to_wall_ms(int64_t utc_ms) {
  return utc_ms + static_cast<int64_t>(server_offset_hours(utc_ms)) * 3600 * 1000;
}

namespace {

std::string format_fields(int64_t seconds, char sep) {
  // Rounding down keeps rest within 0 to 86399. Second -1 is day -1 with rest 86399, shown as
  // 23:59:59 on 1969-12-31.
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t rest = seconds - days * 86400;
  int64_t year;
  unsigned month, day;
  civil_from_days(days, year, month, day);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04lld%c%02u%c%02u %02lld:%02lld:%02lld", static_cast<long long>(year), sep,
                month, sep, day, static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                static_cast<long long>(rest % 60));
  return buf;
}

}  // namespace

std::string format_wall(int64_t wall_seconds) { return format_fields(wall_seconds, '.'); }

std::string wall_text(int64_t wall_ms) {
  int64_t s = wall_ms >= 0 ? wall_ms / 1000 : (wall_ms - 999) / 1000;
  return format_wall(s);
}

std::optional<int64_t> wall_ms_of_text(const std::string &text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char a = 0, b = 0;
  // Five items are the three date numbers and the two separators, which may be any characters.
  // Time parts that are not read stay 0, so a bare date means midnight.
  if (std::sscanf(text.c_str(), "%d%c%d%c%d %d:%d:%d", &y, &a, &mo, &b, &d, &h, &mi, &s) < 5) return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > 31) return std::nullopt;
  return (days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s) *
         int64_t{1000};
}

std::string format_beijing(int64_t utc_ms) { return format_fields(utc_ms / 1000 + 8 * 3600, '-'); }

}  // namespace zolt::sim
