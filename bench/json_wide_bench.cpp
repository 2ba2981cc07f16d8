// Parse time of wide JSON objects, run by hand: our ordered parse (plain and strict) beside a floor
// measured in the same run, the unordered nlohmann::json parsing the same text, and the ratio.
// The stock ordered parse, which took time with the square of the key count, is shown for scale.
//
//   build/bench/zolt_json_wide_bench            all rows
//   build/bench/zolt_json_wide_bench --no-stock without the slow stock rows
#include "app/json.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Median wall time of `runs` calls after one untimed call, in milliseconds.
double median_ms(int runs, const std::function<void()> &work) {
  if (runs > 1) work();
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// {"sym000000":{"bid":1.5,"n":0},...}: the shape of a quote map keyed by symbol.
std::string wide_object(int keys) {
  std::string out = "{";
  char buf[96];
  for (int i = 0; i < keys; ++i) {
    std::snprintf(buf, sizeof buf, "%s\"sym%06d\":{\"bid\":%d.5,\"n\":%d}", i ? "," : "", i, i % 97, i);
    out += buf;
  }
  return out + "}";
}

// [{"id":0,"side":"BUY"},...]: many narrow objects, each closing inside a wide array.
std::string object_array(int items) {
  std::string out = "[";
  char buf[64];
  for (int i = 0; i < items; ++i) {
    std::snprintf(buf, sizeof buf, "%s{\"id\":%d,\"side\":\"BUY\"}", i ? "," : "", i);
    out += buf;
  }
  return out + "]";
}

template <class T>
void keep(const T &value) {
  static volatile std::size_t sink;
  sink = sink + value.size();
}

}  // namespace

int main(int argc, char **argv) {
  const bool stock = !(argc > 1 && std::strcmp(argv[1], "--no-stock") == 0);
  struct Size {
    int keys, runs, stock_runs;
  };
  const Size sizes[] = {{1'000, 101, 21}, {10'000, 21, 3}, {40'000, 7, 1}};

  std::printf("wide object parse, median ms (floor: nlohmann::json, unordered, same text, same run)\n");
  std::printf("%7s %10s %10s %10s %12s %16s\n", "keys", "ours", "strict", "floor", "ours/floor", "stock ordered");
  for (const Size &s : sizes) {
    const std::string text = wide_object(s.keys);
    const double ours = median_ms(s.runs, [&] { keep(zolt::parse_json(text)); });
    const double strict = median_ms(s.runs, [&] { keep(*zolt::parse_json_strict(text).value); });
    const double floor = median_ms(s.runs, [&] { keep(nlohmann::json::parse(text)); });
    std::printf("%7d %10.3f %10.3f %10.3f %12.2f", s.keys, ours, strict, floor, ours / floor);
    if (stock) std::printf(" %16.3f", median_ms(s.stock_runs, [&] { keep(zolt::json::parse(text)); }));
    std::printf("\n");
  }

  std::printf("\narray of narrow objects, strict parse, median ms\n");
  std::printf("%7s %10s %10s %12s\n", "items", "strict", "floor", "strict/floor");
  for (const Size &s : sizes) {
    const std::string text = object_array(s.keys);
    const double strict = median_ms(s.runs, [&] { keep(*zolt::parse_json_strict(text).value); });
    const double floor = median_ms(s.runs, [&] { keep(nlohmann::json::parse(text)); });
    std::printf("%7d %10.3f %10.3f %12.2f\n", s.keys, strict, floor, strict / floor);
  }

  std::printf("\nwide object dump, median ms\n");
  std::printf("%7s %10s %10s %12s\n", "keys", "ours", "floor", "ours/floor");
  for (const Size &s : sizes) {
    const std::string text = wide_object(s.keys);
    const zolt::json ordered = zolt::parse_json(text);
    const nlohmann::json unordered = nlohmann::json::parse(text);
    const double ours = median_ms(s.runs, [&] { keep(zolt::dump_json(ordered)); });
    const double floor = median_ms(s.runs, [&] { keep(unordered.dump()); });
    std::printf("%7d %10.3f %10.3f %12.2f\n", s.keys, ours, floor, ours / floor);
  }
  return 0;
}
