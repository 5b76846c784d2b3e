/*
 * Quotes and escapes text for a command line in one pass; a"b becomes "a\"b".
 */
#include "imap_client/imap_quote.h"

namespace qb::imap_client {

Result<std::string, ImapError> quote_imap_string(std::string_view text)
{
    std::string quoted;
    // Room for the text and its two quotes; each escape adds one more character.
    quoted.reserve(text.size() + 2);
    quoted += '"';
    for (char character : text) {
        if (character == '\r' || character == '\n')
            return invalid_character(character);
        if (character == '"' || character == '\\')
            quoted += '\\';
        quoted += character;
    }
    quoted += '"';
    return quoted;
}

} // namespace qb::imap_client
