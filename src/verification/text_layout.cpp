/*
 * Lays out plain text by padding columns, trimming and testing white space and filling
 * placeholders. The helpers keep no state between calls and build new strings, so a returned
 * string does not depend on the text passed in. White space is judged on decoded characters; bytes
 * that do not decode count as text.
 */
#include "verification/text_layout.h"

#include "util/utf8.h"

#include <algorithm>

namespace qb::verification {

std::string pad_right(std::string_view text, std::size_t width)
{
    std::string padded(text);
    std::size_t length = utf8::count_scalars(text);
    if (length < width)
        padded.append(width - length, ' ');
    return padded;
}

std::string pad_left(std::string_view text, std::size_t width)
{
    std::size_t length = utf8::count_scalars(text);
    // The test keeps the unsigned subtraction from wrapping: width 3 with 5 characters gives 0
    // spaces.
    std::string padded(length < width ? width - length : 0, ' ');
    padded.append(text);
    return padded;
}

std::string trim_end(std::string_view text)
{
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        // Steps back to the character's first byte, so a multi-byte space is removed whole.
        while (start > 0 && utf8::is_continuation_byte(text[start]))
            --start;
        std::size_t position = start;
        auto scalar = utf8::decode_next(text, position);
        if (!scalar || position != text.size() || !utf8::is_white_space(*scalar))
            break;
        text.remove_suffix(text.size() - start);
    }
    return std::string(text);
}

bool is_blank(std::string_view text)
{
    for (std::size_t position = 0; position < text.size();) {
        auto scalar = utf8::decode_next(text, position);
        if (!scalar || !utf8::is_white_space(*scalar))
            return false;
    }
    return true;
}

std::string fill_placeholders(std::string_view text, std::initializer_list<Placeholder> placeholders)
{
    std::string filled;
    for (std::size_t position = 0; position < text.size();) {
        // The first listed match wins. Placeholder names must not be empty: an empty one matches
        // everywhere and the position would stop advancing.
        auto match = std::find_if(placeholders.begin(), placeholders.end(),
            [&](const Placeholder& placeholder) { return text.substr(position).starts_with(placeholder.first); });
        if (match == placeholders.end()) {
            filled.push_back(text[position++]);
            continue;
        }
        filled.append(match->second);
        position += match->first.size();
    }
    return filled;
}

std::string substitute_n(std::string_view text, std::uint64_t n)
{
    std::string number = std::to_string(n);
    return fill_placeholders(text, { { "{n}", number } });
}

} // namespace qb::verification
