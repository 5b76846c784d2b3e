/*
 * Works out which mail provider serves an address, or at least a reachable IMAP host. The domain
 * is cut from the address, normalised and checked before it reaches an external DNS tool; the
 * tool's output is parsed line by line into host names, which are matched against the provider
 * table. Connection attempts to guessed names come last and only on request. The work runs on the
 * blocking pool because it waits for child processes and sockets, and the outcome travels in one
 * ProviderGuess that is finally written as JSON.
 */
#include "oauth/provider_discovery.h"

#include "net/tcp.h"
#include "oauth/provider_table.h"
#include "oauth/white_space.h"
#include "runtime/join_handle.h"
#include "runtime/process.h"
#include "util/record.h"
#include "util/unicode.h"
#include "util/utf8.h"

#include <unicode/uchar.h>

#include <array>
#include <chrono>
#include <functional>

namespace qb::oauth {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t max_domain_bytes = 253;
constexpr std::uint16_t imaps_port = 993;
constexpr auto guess_connect_timeout = 3s;
// The tools end by their own time limits (dig: 3 tries of 5 seconds); this
// bound only keeps a hung tool from holding the pool thread for ever.
constexpr auto tool_timeout = 60s;
constexpr std::array<std::string_view, 3> guess_prefixes { "imap.", "mail.", "" };

// Alphabetic is a Unicode property wider than the letter categories, and the number types take in
// more than decimal digits, so internationalised domains pass.
bool is_letter_or_digit(char32_t scalar)
{
    auto character = static_cast<UChar32>(scalar);
    if (u_hasBinaryProperty(character, UCHAR_ALPHABETIC))
        return true;
    auto type = u_charType(character);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// For "10 mx1.example." the words are "10" and "mx1.example.", giving "mx1.example". A second word
// made of dots alone gives an empty string, not an absent value.
std::optional<std::string> second_word_without_trailing_dots(std::string_view line)
{
    auto words = split_white_space(utf8::trim_white_space(line));
    if (words.size() < 2)
        return std::nullopt;
    std::string_view host = words[1];
    while (host.ends_with('.'))
        host.remove_suffix(1);
    return std::string(host);
}

// The host names a DNS tool printed, one `parse_line` per output line; empty
// when the tool could not run or did not end successfully.
std::vector<std::string> run_dns_tool(
    std::vector<std::string> argv, const std::function<std::optional<std::string>(std::string_view)>& parse_line)
{
    runtime::ProcessOptions options;
    options.argv = std::move(argv);
    options.stdout_mode = runtime::Stdio::pipe;
    options.stderr_mode = runtime::Stdio::null;
    auto output = runtime::run_capture(std::move(options), tool_timeout);
    std::vector<std::string> hosts;
    // Output of a tool that ended with a failure status is dropped whole, even if some lines were
    // printed.
    if (!output || !output->status.success())
        return hosts;
    // `rest` and the lines passed on are views into `text`, so `text` must outlive the loop.
    std::string text = utf8::to_valid_lossy(output->out);
    std::string_view rest = text;
    while (!rest.empty()) {
        // On a last line without a newline, `line_end` is npos: substr then takes all that is
        // left, and the loop ends below.
        auto line_end = rest.find('\n');
        if (auto host = parse_line(rest.substr(0, line_end)))
            hosts.push_back(std::move(*host));
        if (line_end == std::string_view::npos)
            break;
        rest.remove_prefix(line_end + 1);
    }
    return hosts;
}

// An empty list does not tell a missing or failing dig from a domain without MX records; both lead
// to nslookup.
std::vector<std::string> mx_hosts_of(std::string_view domain)
{
    std::string name(domain);
    auto hosts = run_dns_tool({ "dig", "+short", "MX", name }, parse_dig_mx);
    if (!hosts.empty())
        return hosts;
    return run_dns_tool({ "nslookup", "-type=mx", name }, parse_nslookup_mx);
}

// The first of the usual IMAP host names that accepts a TCP connection on
// the IMAPS port; no TLS and no IMAP exchange take place.
std::optional<std::string> guess_imap_host(std::string_view domain)
{
    // Tried one after another, each with its own connect limit, so the order of the prefixes
    // decides which host wins when several accept.
    for (std::string_view prefix : guess_prefixes) {
        std::string host = std::string(prefix) + std::string(domain);
        if (net::tcp_connect(host, imaps_port, guess_connect_timeout))
            return host;
    }
    return std::nullopt;
}

// A field added to ProviderGuess reaches the JSON only once it is listed here.
constexpr record::Table provider_guess_fields { "ProviderGuess", {}, record::field("found", &ProviderGuess::found),
    record::field("providerId", &ProviderGuess::provider_id), record::field("imapHost", &ProviderGuess::imap_host),
    record::field("imapPort", &ProviderGuess::imap_port), record::field("encryption", &ProviderGuess::encryption),
    record::field("method", &ProviderGuess::method), record::field("mxHosts", &ProviderGuess::mx_hosts) };

} // namespace

Json provider_guess_json(const ProviderGuess& guess)
{
    return provider_guess_fields.write(guess);
}

bool is_valid_domain(std::string_view domain)
{
    if (domain.empty() || domain.size() > max_domain_bytes || domain.starts_with('-') || domain.starts_with('.'))
        return false;
    std::size_t position = 0;
    // Walks whole code points rather than bytes, while the length limit above counts bytes. A
    // sequence that does not decode refuses the domain.
    while (position < domain.size()) {
        auto scalar = utf8::decode_next(domain, position);
        if (!scalar || !(*scalar == '-' || *scalar == '.' || is_letter_or_digit(*scalar)))
            return false;
    }
    return true;
}

std::optional<std::string> parse_dig_mx(std::string_view line)
{
    return second_word_without_trailing_dots(line);
}

std::optional<std::string> parse_nslookup_mx(std::string_view line)
{
    // nslookup also prints lines about the server it asked; this text picks out the MX answers.
    if (line.find("mail exchanger") == std::string_view::npos)
        return std::nullopt;
    // "mail exchanger = 10 mx1.example." leaves " 10 mx1.example.", whose second word is the host.
    // Without the "=" the whole line is read that way.
    auto equals = line.rfind('=');
    return second_word_without_trailing_dots(equals == std::string_view::npos ? line : line.substr(equals + 1));
}

ProviderGuess lookup_mx_hosts(std::string_view domain, bool guess)
{
    ProviderGuess result;
    result.mx_hosts = mx_hosts_of(domain);
    // The hosts stay in the order the tool printed them, not sorted by preference, so the first
    // recognised one decides.
    for (const auto& host : result.mx_hosts) {
        // Lower-casing serves the comparison only; `mx_hosts` keeps the printed spelling.
        if (auto provider = provider_for_mx_host(unicode::to_lower_full(host))) {
            result.found = true;
            result.provider_id = std::string(*provider);
            result.method = "mx_lookup";
            return result;
        }
    }
    // The MX hosts are returned even when none was recognised, with `found` still false.
    if (!guess)
        return result;
    if (auto host = guess_imap_host(domain)) {
        result.found = true;
        result.imap_host = std::move(*host);
        result.imap_port = imaps_port;
        result.encryption = "SSL/TLS";
        result.method = "imap_guess";
    }
    return result;
}

Result<Json> discover_provider(const std::string& email, std::optional<bool> guess)
{
    // Searching from the end matters when the local part itself contains an at sign: "a@b@c" gives
    // the domain "c".
    auto at = email.rfind('@');
    if (at == std::string::npos)
        return Error("Invalid email");
    std::string domain(utf8::trim_white_space(unicode::to_lower_full(std::string_view(email).substr(at + 1))));
    if (!is_valid_domain(domain))
        return provider_guess_json(ProviderGuess {});
    bool guess_host = guess.value_or(true);
    // The lambda captures copies, so the pool task does not depend on this function's variables.
    auto found = runtime::run_blocking([domain, guess_host] { return lookup_mx_hosts(domain, guess_host); });
    if (!found)
        return Error("Task join error: " + found.error().message);
    return provider_guess_json(*found);
}

} // namespace qb::oauth
