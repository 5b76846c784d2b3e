/*
 * Checks, repairs, counts, decodes, encodes and trims UTF-8. Everything that reads text goes
 * through one decoder, read_sequence, which reports a length of at least one byte even for bad
 * input, so the loops built on it always advance. Positions are byte offsets, and the decoder
 * reads its first byte without a bounds check, so a position passed in must lie inside the text.
 */
#include "util/utf8.h"

namespace qb::utf8 {

namespace {

// Length of the valid sequence at text[position], or the length of the
// maximal invalid subpart (at least 1) with valid = false.
struct Sequence {
    std::size_t length;
    char32_t scalar;
    bool valid;
};

// Takes the payload bits of the lead byte, then shifts in six bits for each continuation byte: E2
// 82 AC gives 2, then 0x82, then 0x20AC. On failure the length covers the bytes accepted so far
// but not the offending one, which may itself start a character: for E2 82 41 it is 2.
Sequence read_sequence(std::string_view text, std::size_t position)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(position);
    if (lead < 0x80)
        return { 1, lead, true };

    std::size_t needed;
    char32_t scalar;
    // The narrower bounds set below reject what the lead byte alone cannot: overlong forms after
    // E0 and F0, surrogates after ED, values above U+10FFFF after F4.
    unsigned char low = 0x80, high = 0xBF; // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        scalar = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        scalar = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        scalar = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        // Stray continuation bytes, C0 and C1 (which could only begin overlong forms) and F5
        // upward start no sequence.
        return { 1, 0, false };
    }

    for (std::size_t i = 1; i <= needed; ++i) {
        if (position + i >= text.size())
            return { i, 0, false };
        unsigned char next = byte(position + i);
        unsigned char lower = i == 1 ? low : 0x80;
        unsigned char upper = i == 1 ? high : 0xBF;
        if (next < lower || next > upper)
            return { i, 0, false };
        scalar = (scalar << 6) | (next & 0x3F);
    }
    return { needed + 1, scalar, true };
}

} // namespace

bool is_valid(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        auto sequence = read_sequence(bytes, i);
        if (!sequence.valid)
            return false;
        i += sequence.length;
    }
    return true;
}

std::string to_valid_lossy(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        auto sequence = read_sequence(bytes, i);
        if (sequence.valid)
            out.append(bytes.substr(i, sequence.length));
        else
            out.append("\xEF\xBF\xBD");
        i += sequence.length;
    }
    return out;
}

std::size_t count_scalars(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count)
        i += read_sequence(text, i).length;
    return count;
}

// Expects a Unicode scalar value and does not check it. U+20AC takes the three-byte branch and
// becomes E2 82 AC.
void append(std::string& out, char32_t scalar)
{
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

std::optional<char32_t> decode_next(std::string_view text, std::size_t& position)
{
    auto sequence = read_sequence(text, position);
    if (!sequence.valid) {
        // One byte, not sequence.length: E2 82 before 41 yields nullopt twice here, while
        // count_scalars counts it once.
        ++position;
        return std::nullopt;
    }
    position += sequence.length;
    return sequence.scalar;
}

std::string_view trim_white_space(std::string_view text)
{
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t position = 0;
    bool seen_content = false;
    while (position < text.size()) {
        auto start = position;
        auto scalar = decode_next(text, position);
        if (scalar && is_white_space(*scalar))
            continue;
        if (!seen_content)
            first = start;
        seen_content = true;
        // Moves only past content, so inner white space is kept and trailing white space left out:
        // two spaces, a, space, b, space give first = 2 and last = 5.
        last = position;
    }
    return seen_content ? text.substr(first, last - first) : std::string_view();
}

} // namespace qb::utf8
