// The fatal signals that the panic hook reports before the process ends.
#pragma once

#include <string>

namespace zolt::platform {

// Calls `handler` with the signal's number when the process crashes (segmentation fault, bus
// error, arithmetic fault, illegal instruction, abort). Each handler runs once: the default
// action is back in place while it runs.
void on_fatal_signals(void (*handler)(int signal));

// The system's description of a signal ("Segmentation fault").
std::string signal_description(int signal);

// Restores the default action and raises the signal again, so that the process ends the way the
// signal says (its exit status names the signal).
void raise_with_default_action(int signal);

}  // namespace zolt::platform
