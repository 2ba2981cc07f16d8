// IP addresses as bytes, and the one table of the ranges that count as internal: loopback,
// private, link-local, shared, reserved, documentation and multicast. Both the address checks on
// a typed-in host and the check on each socket the HTTP layer opens read this table.
#pragma once

#include <optional>
#include <string>

struct sockaddr;

namespace zolt::platform {

// An IPv4 address in dotted decimal or an IPv6 address (without brackets), as 4 or 16 bytes.
struct IpAddress {
  bool v6 = false;
  unsigned char bytes[16] = {0};
};
std::optional<IpAddress> parse_ip_address(const std::string &text);

// The ranges above, and IPv6 forms that embed such an IPv4 address (mapped, compatible, NAT64,
// 6to4).
bool is_internal_address(const IpAddress &ip);

// The address and port of an AF_INET or AF_INET6 socket address; nullopt for any other family or
// a length too short for its family.
struct SocketTarget {
  IpAddress ip;
  int port = 0;
};
std::optional<SocketTarget> socket_target(const sockaddr *addr, unsigned length);

}  // namespace zolt::platform
