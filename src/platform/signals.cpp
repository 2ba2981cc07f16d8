/*
 * Installs one-shot crash handlers, describes signals and re-raises them with their default
 * action.
 */
#include "platform/signals.h"

#include <signal.h>
#include <string.h>

namespace zolt::platform {

void on_fatal_signals(void (*handler)(int)) {
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    // The empty mask leaves the other fatal signals deliverable while a handler runs.
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(sig, &sa, nullptr);
  }
}

std::string signal_description(int sig) { return strsignal(sig); }

void raise_with_default_action(int sig) {
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace zolt::platform
