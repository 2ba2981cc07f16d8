// Broker passwords must never reach a log line or an error text, even when the bridge echoes one
// back (in an error message, on its standard error, in a broken line). Passwords that go out in a
// login are remembered here and masked in every text the bridge sends back.
#pragma once

#include <string>
#include <string_view>

namespace zolt::bridge {

// Remembers a password that is about to be sent. Very short ones (under 4 characters) are not
// masked: masking them would shred ordinary words of every line.
void remember_secret(std::string_view secret);

// `text` with every remembered password replaced by "******".
std::string redact_secrets(std::string_view text);

}  // namespace zolt::bridge
