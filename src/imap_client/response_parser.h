#pragma once

#include "imap_client/imap_error.h"
#include "imap_client/imap_value.h"
#include "imap_client/response_reader.h"
#include "util/result.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::imap_client {

// One whole server response (RFC 3501 section 7).
struct Response {
    enum class Kind { untagged, tagged, continuation };

    Kind kind = Kind::untagged;
    std::string tag; // tagged only
    // Untagged: the elements after "* " ("12" "FETCH" (...), "LIST" (...) "/"
    // "INBOX"); for a status response only its word ("OK", "BYE", ...).
    // Tagged: the status word.
    std::vector<ImapValue> values;
    // The resp-text of a status response (response code included, as sent)
    // or the text of a continuation request; empty otherwise.
    std::string text;
    // The octets this response holds in memory (lines and held literals).
    std::uint64_t held_octets = 0;

    // Whether values[index] is the atom `word` (ASCII case-insensitive).
    bool word_at(std::size_t index, std::string_view word) const;
};

// Receives the literal that carries a whole message (BODY[], BODY[]<n>,
// RFC822, BINARY[]) inside a FETCH response, instead of the parser holding
// it. `sequence_number` is the FETCH's; `items_before` holds the FETCH items
// parsed before the body (servers send UID first in practice; RFC 3501 does
// not promise it), valid during the call. The handler must take exactly
// `size` bytes from `reader` (stream_literal or skip_literal); its error ends
// the response and is returned by read_response.
using BodyLiteralHandler = std::function<Result<void, ImapError>(std::uint32_t sequence_number,
    const std::vector<ImapValue>& items_before, std::string_view item, std::uint64_t size, ResponseReader& reader)>;

// Reads and parses one response from `reader`. Literals are held in memory
// within the reader's limits, except message bodies when `body_handler` is
// set. A response that breaks the grammar is read to its end before the
// parse error is returned, so the next response can still be read; limit and
// stream errors leave the session unusable.
Result<Response, ImapError> read_response(ResponseReader& reader, const BodyLiteralHandler* body_handler = nullptr);

// The parse error of a reader of parsed responses that found `value` where
// it expected `expected`: the fixed `text`, the value's offset and its
// redacted form (atoms as sent, every string as "...").
ImapError unexpected_value(
    const ImapValue& value, ParseErrorKind expected, std::string_view text = unexpected_response);

// read_response over bytes in memory (a test vector, a fuzz input): the
// first response of `wire`; a missing end reads as "Connection Lost".
Result<Response, ImapError> parse_response_text(std::string_view wire, ResponseLimits limits = {});

} // namespace qb::imap_client
