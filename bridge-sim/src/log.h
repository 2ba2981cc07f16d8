// Diagnostics on standard error, one whole line per write so that lines from several threads never
// mix. Lines are handed to a writer thread: a reader that stops draining stderr never holds up a
// request (lines beyond a backlog of 1 MiB are dropped and counted). Nothing secret is ever passed here.
#pragma once

#include <chrono>
#include <string>

namespace zolt::sim {

void log_line(const std::string &text);
// Waits up to `limit` for the queued lines to be written.
void flush_log(std::chrono::milliseconds limit);
void set_verbose(bool on);
bool verbose();

}  // namespace zolt::sim
