// The fixed table of named commands the interface can call: the one place that joins every
// area's command bodies to their names.
#pragma once

#include "app/command.h"

#include <span>

namespace zolt {

std::span<const Command> command_table();

}  // namespace zolt
