#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qb::imap_client {

// One element of a server response (RFC 3501 section 4): an atom (flags,
// keywords, numbers and section specs like BODY[HEADER.FIELDS (SUBJECT)]),
// a string (quoted or literal, unescaped), NIL, or a parenthesised list.
// A message body handed to a stream instead of being held is `streamed`,
// with no text.
struct ImapValue {
    enum class Kind { atom, string, nil, list, streamed };

    Kind kind = Kind::atom;
    std::string text; // atom or string bytes, as received
    std::vector<ImapValue> items; // list members
    // Where the value begins, in bytes from the response's first byte (its
    // lines with their CRLF, and its literals, counted).
    std::uint64_t offset = 0;

    bool is_atom(std::string_view word) const; // ASCII case-insensitive
};

} // namespace qb::imap_client
