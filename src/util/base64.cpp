/*
 * Converts bytes to Base64 text and back, in the standard or the URL-safe alphabet, with or
 * without padding. Encoding turns three bytes at a time into four characters; decoding shifts six
 * bits per character into a buffer and takes out a byte whenever eight are there. Both directions
 * use the same alphabet strings, and malformed text yields no value.
 */
#include "util/base64.h"

#include <array>

namespace qb::base64 {

namespace {

constexpr std::string_view standard_chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view url_chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string_view chars_of(Alphabet alphabet)
{
    return alphabet == Alphabet::standard ? standard_chars : url_chars;
}

// Characters outside the alphabet map to -1. The index goes through unsigned char because a
// negative char would fall before the table.
std::array<int, 256> reverse_table(std::string_view chars)
{
    std::array<int, 256> table {};
    table.fill(-1);
    for (std::size_t i = 0; i < chars.size(); ++i)
        table[static_cast<unsigned char>(chars[i])] = static_cast<int>(i);
    return table;
}

} // namespace

std::string encode(std::span<const std::uint8_t> bytes, Alphabet alphabet, Padding padding)
{
    auto chars = chars_of(alphabet);
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46 and so gives "TWFu".
        std::uint32_t group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        out.push_back(chars[group >> 18 & 63]);
        out.push_back(chars[group >> 12 & 63]);
        out.push_back(chars[group >> 6 & 63]);
        out.push_back(chars[group & 63]);
    }
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // Missing bytes count as zero, which leaves the unused low bits zero as decode demands.
        // "M" gives 19 and 16, so "TQ==".
        std::uint32_t group = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
        out.push_back(chars[group >> 18 & 63]);
        out.push_back(chars[group >> 12 & 63]);
        if (rest == 2)
            out.push_back(chars[group >> 6 & 63]);
        if (padding == Padding::with_padding)
            out.append(rest == 1 ? "==" : "=");
    }
    return out;
}

std::string encode(std::string_view bytes, Alphabet alphabet, Padding padding)
{
    return encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), alphabet, padding);
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text, Alphabet alphabet, Padding padding)
{
    static const auto standard_table = reverse_table(standard_chars);
    static const auto url_table = reverse_table(url_chars);
    const auto& table = alphabet == Alphabet::standard ? standard_table : url_table;

    std::size_t pad = 0;
    if (padding == Padding::with_padding) {
        if (text.size() % 4 != 0)
            return std::nullopt;
        // At most two signs are removed; a third stays in the text and fails the table lookup.
        while (pad < 2 && !text.empty() && text.back() == '=') {
            text.remove_suffix(1);
            ++pad;
        }
    }
    // A single character beyond full groups holds six bits, too few for a byte.
    if (text.size() % 4 == 1)
        return std::nullopt;
    if (padding == Padding::with_padding && pad != (4 - text.size() % 4) % 4)
        return std::nullopt;

    std::vector<std::uint8_t> out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        int value = table[static_cast<unsigned char>(c)];
        if (value < 0)
            return std::nullopt;
        // The buffer is not cleared: old bits leave at the top, and the cast keeps the lowest
        // eight after the shift. `bits` counts those not yet output and is below 8 between
        // characters.
        buffer = buffer << 6 | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(buffer >> bits));
        }
    }
    // Non-canonical: the unused low bits of the last character must be zero.
    if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0)
        return std::nullopt;
    return out;
}

} // namespace qb::base64
