/*
 * Changes or ignores the case of ASCII letters byte by byte, without the locale, so the bytes of
 * other UTF-8 characters stay as they are.
 */
#include "imap_client/ascii_text.h"

namespace qb::imap_client {

namespace {

// Each letter keeps its distance from the start of its range: 'C' is 2 after 'A' and becomes 'c'.
std::string shift_letters(std::string_view text, char first, char last, char target_first)
{
    std::string shifted(text);
    for (char& character : shifted) {
        if (character >= first && character <= last)
            character = static_cast<char>(character - first + target_first);
    }
    return shifted;
}

} // namespace

std::string ascii_lower(std::string_view text)
{
    return shift_letters(text, 'A', 'Z', 'a');
}

std::string ascii_upper(std::string_view text)
{
    return shift_letters(text, 'a', 'z', 'A');
}

bool equals_ignoring_ascii_case(std::string_view left, std::string_view right)
{
    // Folding never changes a length, so unequal sizes settle it, and the loop can index both
    // texts.
    if (left.size() != right.size())
        return false;
    auto lower = [](char character) {
        return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
    };
    for (std::size_t index = 0; index < left.size(); ++index) {
        if (lower(left[index]) != lower(right[index]))
            return false;
    }
    return true;
}

} // namespace qb::imap_client
