#pragma once

#include "util/json.h"
#include "util/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::oauth {

// What discovery found for an address; written as JSON in this order, with
// null for absent values.
struct ProviderGuess {
    bool found = false;
    std::optional<std::string> provider_id; // found through the MX records
    std::optional<std::string> imap_host; // found by guessing
    std::optional<std::uint16_t> imap_port;
    std::optional<std::string> encryption;
    std::optional<std::string> method; // "mx_lookup" or "imap_guess"
    std::vector<std::string> mx_hosts; // as the DNS tool printed them
};

Json provider_guess_json(const ProviderGuess& guess);

// Whether a domain may be handed to the DNS tools: 1 to 253 bytes, not
// starting with "-" or ".", only Unicode letters and digits, "-" and ".".
// With no "+" or "@" possible, it can never be read as a tool option.
bool is_valid_domain(std::string_view domain);

// The host of one line of `dig +short MX` (the second word, trailing dots
// removed); none for fewer than two words.
std::optional<std::string> parse_dig_mx(std::string_view line);

// The host of one "mail exchanger" line of `nslookup -type=mx`: the text after
// the last "=" read like a dig line.
std::optional<std::string> parse_nslookup_mx(std::string_view line);

// Looks the domain's MX hosts up with dig (nslookup as fallback), recognises
// well-known providers from them and, when none matches and `guess` is set,
// tries imap.<domain>, mail.<domain> and <domain> on port 993. Never fails:
// every tool or network failure gives a result with `found` false. Blocking.
ProviderGuess lookup_mx_hosts(std::string_view domain, bool guess);

// The command: "Invalid email" without an at sign; a domain that may not be
// looked up gives `found` false at once; else the lookup on the blocking pool
// ("Task join error: …" when that task did not complete).
Result<Json> discover_provider(const std::string& email, std::optional<bool> guess);

} // namespace qb::oauth
