/*
 * Converts bytes to lowercase hex text and back, two digits per byte with the high half first. The
 * string encoder only views its bytes as unsigned and forwards to the span one, while decoding
 * relies on digit_value, whose -1 marks a bad digit.
 */
#include "util/hex.h"

namespace qb::hex {

namespace {
constexpr char lower_digits[] = "0123456789abcdef";
}

std::string encode_lower(std::span<const std::uint8_t> bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto byte : bytes) {
        out.push_back(lower_digits[byte >> 4]);
        out.push_back(lower_digits[byte & 0x0F]);
    }
    return out;
}

std::string encode_lower(std::string_view bytes)
{
    return encode_lower(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

int digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = digit_value(text[i]);
        int low = digit_value(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Both digits are known to be 0 to 15 here, so "7f" gives 7 << 4 | 15 = 127.
        out.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return out;
}

} // namespace qb::hex
