/*
 * Turns address text or a socket address into raw bytes and decides whether those bytes lie in an
 * internal range. Both sources fill the same IpAddress in network byte order, so one set of range
 * checks serves them. The v6 flag picks the IPv4 or IPv6 checks, and IPv6 forms that carry an IPv4
 * address are handed back to the IPv4 ones.
 */
#include "platform/ip_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace zolt::platform {
namespace {

bool in_v4(const unsigned char *b, unsigned a0, unsigned a1, unsigned a2, unsigned a3, int prefix) {
  const std::uint32_t addr =
      (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
  const std::uint32_t net = (a0 << 24) | (a1 << 16) | (a2 << 8) | a3;
  const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t(0) << (32 - prefix);
  return (addr & mask) == (net & mask);
}

// Reads just four bytes, which lets internal_v6 pass a pointer into the middle of a 16-byte
// address.
bool internal_v4(const unsigned char *b) {
  return in_v4(b, 0, 0, 0, 0, 8) || in_v4(b, 10, 0, 0, 0, 8) || in_v4(b, 100, 64, 0, 0, 10) ||
         in_v4(b, 127, 0, 0, 0, 8) || in_v4(b, 169, 254, 0, 0, 16) || in_v4(b, 172, 16, 0, 0, 12) ||
         in_v4(b, 192, 168, 0, 0, 16) || in_v4(b, 192, 0, 0, 0, 24) || in_v4(b, 192, 0, 2, 0, 24) ||
         in_v4(b, 198, 18, 0, 0, 15) || in_v4(b, 198, 51, 100, 0, 24) || in_v4(b, 203, 0, 113, 0, 24) ||
         in_v4(b, 224, 0, 0, 0, 4) || in_v4(b, 240, 0, 0, 0, 4);  // the last holds 255.255.255.255
}

// The words in head fill the pattern from the left and the rest stays zero, so an empty head tests
// for leading zero bits. head may hold at most 8 words and bits may be at most 128. With 0xfc00
// and 7 bits, a first byte of 0xfd matches too, as it differs only in the eighth bit.
bool v6_prefix(const unsigned char *b, std::initializer_list<unsigned> head, int bits) {
  unsigned char want[16] = {0};
  std::size_t i = 0;
  for (unsigned word : head) {
    want[i++] = static_cast<unsigned char>(word >> 8);
    want[i++] = static_cast<unsigned char>(word & 0xFF);
  }
  for (int bit = 0; bit < bits; ++bit) {
    const int byte = bit / 8, shift = 7 - bit % 8;
    if (((b[byte] >> shift) & 1) != ((want[byte] >> shift) & 1)) return false;
  }
  return true;
}

bool internal_v6(const unsigned char *b) {
  if (v6_prefix(b, {}, 127)) return true;                                     // :: and ::1
  if (v6_prefix(b, {0, 0, 0, 0, 0, 0xffff}, 96)) return internal_v4(b + 12);  // IPv4-mapped
  if (v6_prefix(b, {}, 96)) return internal_v4(b + 12);                       // IPv4-compatible
  if (v6_prefix(b, {0x64, 0xff9b}, 96)) return internal_v4(b + 12);           // NAT64
  if (v6_prefix(b, {0x2002}, 16)) return internal_v4(b + 2);                  // 6to4
  return v6_prefix(b, {0xfc00}, 7) ||                                         // unique local
         v6_prefix(b, {0xfe80}, 10) ||                                        // link-local
         v6_prefix(b, {0xfec0}, 10) ||                                        // site-local
         v6_prefix(b, {0xff00}, 8) ||                                         // multicast
         v6_prefix(b, {0x2001, 0x0db8}, 32) ||                                // documentation
         v6_prefix(b, {0x0100}, 64) ||                                        // discard
         v6_prefix(b, {0x64, 0xff9b, 0x0001}, 48) ||                          // local NAT64
         v6_prefix(b, {0x2001, 0x0000}, 32);                                  // Teredo tunnels
}

}  // namespace

// Host names, bracketed IPv6 and short forms such as 127.1 give nullopt. For IPv4 the last 12
// bytes carry no meaning.
std::optional<IpAddress> parse_ip_address(const std::string &text) {
  IpAddress ip;
  if (inet_pton(AF_INET, text.c_str(), ip.bytes) == 1) return ip;
  if (inet_pton(AF_INET6, text.c_str(), ip.bytes) == 1) {
    ip.v6 = true;
    return ip;
  }
  return std::nullopt;
}

bool is_internal_address(const IpAddress &ip) {
  return ip.v6 ? internal_v6(ip.bytes) : internal_v4(ip.bytes);
}

std::optional<SocketTarget> socket_target(const sockaddr *addr, unsigned length) {
  if (!addr) return std::nullopt;
  SocketTarget out;
  if (addr->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
    sockaddr_in in;
    // Copied into a local of the right type, since the caller's pointer need not be aligned for
    // it.
    std::memcpy(&in, addr, sizeof in);
    std::memcpy(out.ip.bytes, &in.sin_addr, 4);
    // The port is converted to host order, while the address bytes stay in network order as the
    // range checks expect.
    out.port = ntohs(in.sin_port);
    return out;
  }
  if (addr->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
    sockaddr_in6 in6;
    std::memcpy(&in6, addr, sizeof in6);
    out.ip.v6 = true;
    std::memcpy(out.ip.bytes, &in6.sin6_addr, 16);
    out.port = ntohs(in6.sin6_port);
    return out;
  }
  return std::nullopt;
}

}  // namespace zolt::platform
