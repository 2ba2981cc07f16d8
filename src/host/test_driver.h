// Test-only machinery for the desktop end-to-end tests. With the setting "host.test_driver" (a
// script file) every app window gets that script after its document has loaded; the host
// operation "test.log" appends the page's lines to the file named by "host.test_log". Without
// those settings nothing is injected and the operation refuses.
#pragma once

#include "host/desktop_host.h"

#include <string>

namespace zolt::host {

// The driver script's text, read once; empty when the setting is absent or the file unreadable.
const std::string &test_driver_script();

// Host operation "test.log" {line}: one JSON line {label, line} appended to the test log.
void test_log(HostOpCall &call, const json &args, const HostAnswer &answer);

}  // namespace zolt::host
