/*
 * Extracts the body from the raw bytes of an HTTP reply. The reply is split at the first empty
 * line, the header block decides whether the body goes through the chunk decoder, and the result
 * is made valid UTF-8 last.
 */
#include "oauth/http_reply.h"

#include "util/hex.h"
#include "util/unicode.h"
#include "util/utf8.h"

#include <cstdint>
#include <limits>

namespace qb::oauth {

namespace {

// An unsigned hexadecimal number with an optional leading "+"; nothing for
// any other character, no digits, or more than 64 bits.
std::optional<std::uint64_t> parse_chunk_size(std::string_view text)
{
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char character : text) {
        int digit = hex::digit_value(character);
        // Checked before the shift, which would otherwise push the top four bits out. "1a" gives
        // 1, then 1 * 16 + 10 = 26.
        if (digit < 0 || value > (std::numeric_limits<std::uint64_t>::max() >> 4))
            return std::nullopt;
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return value;
}

} // namespace

std::optional<std::size_t> find_bytes(std::string_view haystack, std::string_view needle)
{
    if (needle.size() > haystack.size())
        return std::nullopt;
    auto position = haystack.find(needle);
    if (position == std::string_view::npos)
        return std::nullopt;
    return position;
}

// For example, "4\r\nWiki\r\n0\r\n\r\n" gives "Wiki": the size line is dropped, four bytes are
// copied, and the zero size ends the loop.
std::string dechunk(std::string_view body)
{
    std::string out;
    std::string_view rest = body;
    while (auto line_end = find_bytes(rest, "\r\n")) {
        std::string_view size_line = rest.substr(0, *line_end);
        if (!utf8::is_valid(size_line))
            break;
        auto size = parse_chunk_size(utf8::trim_white_space(size_line));
        if (!size || *size == 0)
            break;
        rest.remove_prefix(*line_end + 2);
        if (rest.size() < *size) {
            out.append(rest);
            break;
        }
        out.append(rest.substr(0, *size));
        rest.remove_prefix(*size);
        // The line end after the data is not part of the chunk's size; a chunk without one is
        // accepted too.
        if (rest.starts_with("\r\n"))
            rest.remove_prefix(2);
    }
    return out;
}

Result<std::string> http_reply_body(std::string_view reply)
{
    auto header_end = find_bytes(reply, "\r\n\r\n");
    if (!header_end)
        return Error("Invalid HTTP response");
    // The lower-cased copy serves only the search below. The body is cut from the original reply,
    // as lower-casing can change the length.
    std::string headers = unicode::to_lower_full(reply.substr(0, *header_end));
    std::string_view body = reply.substr(*header_end + 4);
    // Dechunking comes before the UTF-8 repair because chunk sizes count the bytes as sent, and a
    // character may be split between two chunks.
    if (headers.find("transfer-encoding: chunked") != std::string::npos)
        return utf8::to_valid_lossy(dechunk(body));
    return utf8::to_valid_lossy(body);
}

} // namespace qb::oauth
