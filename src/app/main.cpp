// The process entry: the panic hook first, then the application.
#include "app/panic.h"
#include "host/run_app.h"

#include <cstdlib>

int main(int argc, char **argv) {
  zolt::install_panic_hook();
  int code = zolt::host::run_app(argc, argv);
  // Windows and web processes are gone; skip static destructors of libraries that may still run threads.
  std::_Exit(code);
}
