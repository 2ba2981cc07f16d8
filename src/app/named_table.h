// The lookup every fixed table of named entries uses (commands, host operations): an exact,
// case-sensitive match of the whole name.
#pragma once

#include <span>
#include <string_view>

namespace zolt {

template <class Entry>
const Entry *find_named(std::span<const Entry> table, std::string_view name) {
  for (const Entry &entry : table)
    if (entry.name == name) return &entry;
  return nullptr;
}

}  // namespace zolt
