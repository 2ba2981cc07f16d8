// The simulated broker's clock. Real (or overridden) UTC time runs at an optional speed; everything a
// caller sees is the trade server's wall clock read as if it were UTC ("wall" time), the way MetaTrader
// servers report times. The server keeps New York close: UTC+3 while the US is on summer time, else
// UTC+2, so a trading day starts at 17:00 New York and the week opens Monday 00:00 server time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zolt::sim {

class SimClock {
 public:
  // start_utc_seconds: where the clock starts (now when absent); speed: simulated seconds per real
  // second (0 freezes the clock).
  SimClock(std::optional<int64_t> start_utc_seconds, double speed);

  int64_t utc_ms() const;
  int64_t wall_ms() const;

 private:
  int64_t start_utc_ms_;
  int64_t start_steady_ns_;
  double speed_;
};

// Days since 1970-01-01 for a civil date, and back.
int64_t days_from_civil(int64_t year, unsigned month, unsigned day);
void civil_from_days(int64_t days, int64_t &year, unsigned &month, unsigned &day);
// 0 = Sunday ... 6 = Saturday.
int weekday_of_day(int64_t days);

int server_offset_hours(int64_t utc_ms);
int64_t utc_to_wall_ms(int64_t utc_ms);

// "YYYY.MM.DD HH:MM:SS" of wall seconds, the form MetaTrader terminals show.
std::string format_wall(int64_t wall_seconds);
// The same for wall milliseconds.
std::string wall_text(int64_t wall_ms);
// "YYYY-MM-DD HH:MM:SS" (or with dots; the time may be left off) as wall milliseconds; nothing when
// the date is unreadable.
std::optional<int64_t> wall_ms_of_text(const std::string &text);
// The same instant on Beijing's clock (UTC+8), for the account summary.
std::string format_beijing(int64_t utc_ms);

}  // namespace zolt::sim
