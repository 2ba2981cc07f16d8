// What the test host checks of a request before it serves it.
#pragma once

#include <string_view>

namespace zolt::testhost {

// A path /__open may redirect to and stay on this origin: one "/" first, then no second "/" at
// once, no backslash and no control character (browsers drop tabs and line breaks and read "\" as
// "/", which would turn "/\t/host" or "/\host" into another host).
bool is_same_origin_path(std::string_view path);

// Whether a Cookie header carries a cookie called `name` whose value is `secret`, the whole value.
bool has_secret_cookie(std::string_view header, std::string_view name, std::string_view secret);

// Compares a secret in time that does not depend on where the texts differ.
bool same_secret(std::string_view given, std::string_view expected);

}  // namespace zolt::testhost
