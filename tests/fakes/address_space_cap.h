// Lets a test show that something stays within a memory budget without risking the machine: inside
// a death-test child, cap the address space a little above what the process holds now, so a
// regression that allocates without bound dies of bad_alloc instead of growing for gigabytes.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

namespace zolt::testing {

inline bool cap_address_space_growth(std::size_t extra_bytes) {
  std::size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;  // first field: the whole virtual size, in pages
  if (pages == 0) return false;
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + extra_bytes;
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace zolt::testing
