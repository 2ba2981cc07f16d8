#include "app/json_key_hash.h"

#include <chrono>
#include <random>

namespace zolt {
namespace {

struct Secret {
  std::uint64_t k0, k1;
};

Secret draw_secret() {
  try {
    std::random_device device;
    auto part = [&] { return (std::uint64_t(device()) << 32) | device(); };
    return {part(), part()};
  } catch (const std::exception &) {
    // No entropy source: a clock and an address still differ between runs, which is all the
    // hash needs to stay unpredictable to a sender that cannot watch this process.
    auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return {now, reinterpret_cast<std::uintptr_t>(&now) ^ 0x9e3779b97f4a7c15ULL};
  }
}

}  // namespace

std::uint64_t object_key_hash(std::string_view key) {
  static const Secret secret = draw_secret();
  return siphash<1, 3>(secret.k0, secret.k1, key);
}

}  // namespace zolt
