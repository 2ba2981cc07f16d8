// The fixed table of named commands the interface can call.
#pragma once

#include "app/command.h"

#include <span>
#include <string_view>

namespace zolt {

std::span<const Command> command_table();

// Exact, case-sensitive match of the whole name; nullptr when it is not in the table.
const Command *find_command(std::string_view name);

}  // namespace zolt
