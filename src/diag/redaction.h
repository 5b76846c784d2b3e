#pragma once

#include <string>
#include <string_view>

namespace qb::diag {

// Masks the secrets imapsync echoes in its output: the values of
// --password1/2, --oauthaccesstoken1/2 and --secret options, and the long
// Base64 text of its "Taking string … as" line.
std::string redact_secrets(std::string_view text);

// Masks one line for a run log: redact_secrets, then anything shaped like a
// JSON Web Token, then the value after a secret-like keyword ("password=…",
// "\"token\": \"…\"", "Authorization: Bearer …", the credentials after any
// other "Authorization:" scheme word too). Any bytes: those that are not
// UTF-8 become U+FFFD.
std::string redact_log_line(std::string_view line);

} // namespace qb::diag
