// The process entry: the panic hook first, then the application made of the command table and
// the setup step.
#include "app/panic.h"
#include "host/run_app.h"
#include "wiring/command_table.h"
#include "wiring/setup.h"

#include <cstdlib>

int main(int argc, char **argv) {
  zolt::install_panic_hook();
  int code = zolt::host::run_app(argc, argv, {zolt::command_table(), zolt::setup_app});
  // Windows and web processes are gone; skip static destructors of libraries that may still run threads.
  std::_Exit(code);
}
