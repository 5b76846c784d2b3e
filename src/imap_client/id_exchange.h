#pragma once

#include <string_view>

namespace qb::imap_client {

// The ID command (RFC 2971) some providers require before login, with its
// own tag so that its answer is told apart from the layer's "a" tags.
inline constexpr std::string_view id_command
    = "m0 ID (\"name\" \"Quillbox\" \"version\" \"0.3.4-beta12\" \"vendor\" \"Quillbox\")\r\n";

// True when `host` (any letter case) is one of the build's ID domains or a
// name below one of them.
bool host_expects_id(std::string_view host);

// True when the greeting holds the word ID among its runs of ASCII letters and
// digits; IDLE alone does not count.
bool greeting_offers_id(std::string_view greeting);

} // namespace qb::imap_client
