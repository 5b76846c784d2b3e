/*
 * Percent-encodes single components and cuts a URL into host and request target by plain text
 * search, without validating it. Both split functions strip the scheme through the same helper and
 * cut at the same first slash, so their results always fit together.
 */
#include "oauth/url_parts.h"

namespace qb::oauth {

namespace {

// The match is case-sensitive, and a URL with neither prefix comes back whole.
std::string_view without_scheme(std::string_view url)
{
    // Both prefixes are tried in this order, as an endpoint is always https.
    for (std::string_view scheme : { "https://", "http://" }) {
        if (url.starts_with(scheme))
            url.remove_prefix(scheme.size());
    }
    return url;
}

bool is_unreserved(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-'
        || byte == '.' || byte == '_' || byte == '~';
}

} // namespace

std::string url_encode(std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char character : text) {
        // char may be signed, and a negative value would index outside digits. As an unsigned
        // byte, 0xC3 splits into 12 and 3 and becomes "%C3".
        auto byte = static_cast<unsigned char>(character);
        if (is_unreserved(byte)) {
            out.push_back(character);
        } else {
            out.push_back('%');
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0x0F]);
        }
    }
    return out;
}

std::string split_url_host(std::string_view url)
{
    std::string_view rest = without_scheme(url);
    // Without a slash, find gives npos, and substr then takes the whole rest.
    return std::string(rest.substr(0, rest.find('/')));
}

std::string split_url(std::string_view url)
{
    std::string_view rest = without_scheme(url);
    auto slash = rest.find('/');
    return slash == std::string_view::npos ? std::string("/") : std::string(rest.substr(slash));
}

} // namespace qb::oauth
