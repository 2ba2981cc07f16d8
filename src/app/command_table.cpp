#include "app/command_table.h"

#include "update/app_version_command.h"

namespace zolt {
namespace {

// One line per command, grouped by the area that owns its body.
const Command kCommands[] = {
    // application shell
    {"get_app_version", Mode::Sync, prepare_get_app_version},
};

}  // namespace

std::span<const Command> command_table() { return kCommands; }

const Command *find_command(std::string_view name) {
  for (const Command &c : kCommands)
    if (c.name == name) return &c;
  return nullptr;
}

}  // namespace zolt
