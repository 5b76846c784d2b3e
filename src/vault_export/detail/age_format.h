#pragma once

#include "util/result.h"
#include "vault_export/detail/age_crypto.h"
#include "vault_export/detail/byte_stream.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qb::vault_export::detail {

// The textual header of an age v1 file (age-encryption.org/v1, "Header"):
//
//   age-encryption.org/v1
//   -> <type> <arg>...
//   <body, Base64 without padding, 64 columns a line, last line shorter>
//   --- <MAC, Base64 without padding>
//
// Parsing is strict (canonical Base64, exact line lengths), so the bytes the
// MAC covers are exactly the bytes the header re-serialises to.

constexpr std::string_view age_version_line = "age-encryption.org/v1";
constexpr std::string_view age_stanza_prefix = "-> ";
constexpr std::string_view age_footer_prefix = "---";
constexpr std::size_t age_columns_per_line = 64;
// Bounds for untrusted files: no real header comes near them.
constexpr std::size_t age_max_header_size = 64 * 1024;
constexpr std::size_t age_max_stanza_line = 4096;

struct AgeStanza {
    std::string type;
    std::vector<std::string> args;
    std::vector<std::uint8_t> body;
};

struct AgeHeader {
    std::vector<AgeStanza> stanzas;
    // The header bytes through "---", which the MAC authenticates.
    std::string mac_input;
    Key32 mac {};
};

// The header through "---" (the MAC's input), without the MAC line.
std::string encode_header_without_mac(const std::vector<AgeStanza>& stanzas);

// The MAC line that closes a header: " <MAC>\n" after "---".
std::string encode_mac_line(const Key32& mac);

// Reads a header up to and including its MAC line; nothing after it.
Result<AgeHeader> parse_age_header(BufferedReader& input);

} // namespace qb::vault_export::detail
