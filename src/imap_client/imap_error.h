#pragma once

#include "net/byte_stream.h"
#include "util/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qb::imap_client {

// Why an IMAP operation failed. Only a server refusal (no, bad) leaves the
// connection usable; every other kind means the session is dead.
enum class ImapErrorKind {
    io, // the system's socket text (time-outs included)
    tls, // the TLS library's text
    no, // "No Response: <server text>"
    bad, // "Bad Response: <server text>"
    connection_lost, // "Connection Lost": the server ended the stream
    parse, // one of the fixed parse texts below, or nesting_too_deep's; the response was read to its end
    invalid_character, // "Invalid character in input: '\n'"
    limit, // a response beyond the reader's limits (response_reader.h)
    stopped, // the receiver of a streamed body asked to stop; the answer is left unread
};

// What a reader of server responses expected where the bytes refused it:
// a token of the grammar (RFC 3501 section 9), or a shape that a command
// reads from a parsed response.
enum class ParseErrorKind {
    tag, // a tag and a blank before the status word
    status, // a status word: OK, NO, BAD, BYE or PREAUTH
    value, // an atom, a string, NIL or a list
    list_end, // ")" before the line ends
    quoted_end, // the DQUOTE that ends a quoted string
    fetch_attributes, // "(" opening a FETCH's attribute list
    shallower_list, // a list within the nesting limit
    literal_size, // a literal's octet count that fits in 64 bits
    list_response, // LIST: (attributes) delimiter name
    atom, // an atom (an attribute, a FETCH item's name)
    number, // a number (a UID, a size)
    fetch_pairs, // FETCH attributes as name and value pairs
    envelope, // an ENVELOPE list of at least date, subject and from
    address, // an address list of four members
    base64, // a continuation request's Base64 text
};

// The name of what was expected, as describe() writes it: "\")\"", "a tag", …
std::string_view expected_text(ParseErrorKind kind);

// Where a response broke the grammar or the shape a command reads: what was
// expected, the byte offset from the response's first byte (its lines with
// their CRLF, and its literals, counted), and what was found there, redacted
// (the content of every quoted string and literal is left out, so that no
// mail data or secret is shown).
struct ParseError {
    ParseErrorKind kind = ParseErrorKind::value;
    std::uint64_t offset = 0;
    std::string excerpt;

    bool operator==(const ParseError&) const = default;
};

// "expected <what> at byte <offset>, found: <excerpt>" (or "found the end of
// the line"): for logs, never a text the pages receive.
std::string describe(const ParseError& error);

struct ImapError {
    ImapErrorKind kind = ImapErrorKind::io;
    std::string message; // the full text, e.g. "No Response: [AUTHENTICATIONFAILED] Authentication failed."
    // Set for the parse kind: where the response broke; the text stays the fixed one.
    std::optional<ParseError> where;
};

inline constexpr std::string_view status_parse_failure = "Unable to parse status response";
inline constexpr std::string_view unexpected_response = "Encountered unexpected parse response";
inline constexpr std::string_view authentication_parse_failure = "Unable to parse authentication response";

ImapError no_response(std::string_view server_text);
ImapError bad_response(std::string_view server_text);
ImapError connection_lost();
// A socket or TLS failure of the stream, as kind io or tls.
ImapError stream_failure(const net::StreamError& error);
ImapError parse_error(std::string_view text, ParseError where);
// `character` is a CR or LF, written as an escaped character literal.
ImapError invalid_character(char character);
ImapError line_too_long(std::size_t limit);
ImapError literal_too_large(std::uint64_t size, std::uint64_t limit);
ImapError nesting_too_deep(int limit, ParseError where);
ImapError receiver_stopped();
ImapError answer_too_large(std::uint64_t limit);

// "<context>: <error>" for a NO or BAD answer; "connection broken: <context>:
// <error>" for every other kind.
std::string imap_error_text(const ImapError& error, std::string_view context);

// The scope of an IMAP failure: a NO or BAD answer spoils only what the
// command was about (`refused`: the message, the folder, ...); every other
// kind leaves the session unusable.
ErrorScope imap_error_scope(const ImapError& error, ErrorScope refused);

// imap_error_text as an Error carrying imap_error_scope: callers decide by
// the scope whether the session must be re-opened.
Error imap_failure(const ImapError& error, std::string_view context, ErrorScope refused);

// "authentication failed: <error>".
std::string auth_failed_text(const ImapError& error);

} // namespace qb::imap_client
