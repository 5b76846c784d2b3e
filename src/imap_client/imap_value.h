#pragma once

#include "imap_client/imap_error.h"
#include "util/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace qb::imap_client {

// One element of a server response (RFC 3501 section 4): an atom (flags,
// keywords, numbers and section specs like BODY[HEADER.FIELDS (SUBJECT)]),
// a string (quoted or literal, unescaped), NIL, or a parenthesised list.
struct ImapValue {
    enum class Kind { atom, string, nil, list };

    Kind kind = Kind::atom;
    std::string text; // atom or string bytes, as received
    std::vector<ImapValue> items; // list members

    bool is_atom(std::string_view word) const; // ASCII case-insensitive
};

// Lists nest at most this deep; deeper input is refused rather than
// recursed into.
inline constexpr int max_list_depth = 64;

// Parses the elements of one untagged response, as returned by
// ResponseReader::read_response, after its leading "* " (literals inline as
// "{n}\r\n" and n bytes). Fails with "Encountered unexpected parse response".
Result<std::vector<ImapValue>, ImapError> parse_response_values(std::string_view response);

} // namespace qb::imap_client
