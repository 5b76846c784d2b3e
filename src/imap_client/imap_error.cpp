/*
 * Builds the ImapError values that the IMAP layer returns and turns them into the texts and scopes
 * its callers see. The small constructors fix a kind and a message; the later functions add
 * context to that message and decide from the kind alone whether the connection counts as lost.
 * Only NO and BAD are treated as refusals of a single command.
 */
#include "imap_client/imap_error.h"

#include <fmt/format.h>

namespace qb::imap_client {

ImapError no_response(std::string_view server_text)
{
    return { ImapErrorKind::no, fmt::format("No Response: {}", server_text) };
}

ImapError bad_response(std::string_view server_text)
{
    return { ImapErrorKind::bad, fmt::format("Bad Response: {}", server_text) };
}

ImapError connection_lost()
{
    return { ImapErrorKind::connection_lost, "Connection Lost" };
}

ImapError stream_failure(const net::StreamError& error)
{
    // The stream's message is passed on unchanged; any stream kind other than tls becomes io.
    return { error.kind == net::StreamErrorKind::tls ? ImapErrorKind::tls : ImapErrorKind::io, error.message };
}

std::string_view expected_text(ParseErrorKind kind)
{
    // There is no default case: a new ParseErrorKind needs its own text here, or control reaches
    // QB_UNREACHABLE.
    switch (kind) {
    case ParseErrorKind::tag:
        return "a tag";
    case ParseErrorKind::status:
        return "a status word";
    case ParseErrorKind::value:
        return "an atom, a string, NIL or a list";
    case ParseErrorKind::list_end:
        return "\")\"";
    case ParseErrorKind::quoted_end:
        return "the end of a quoted string";
    case ParseErrorKind::fetch_attributes:
        return "\"(\" opening the FETCH attributes";
    case ParseErrorKind::shallower_list:
        return "a list within the nesting limit";
    case ParseErrorKind::literal_size:
        return "a literal size of 64 bits";
    case ParseErrorKind::list_response:
        return "(attributes) delimiter name";
    case ParseErrorKind::atom:
        return "an atom";
    case ParseErrorKind::number:
        return "a number";
    case ParseErrorKind::fetch_pairs:
        return "FETCH attribute names and values in pairs";
    case ParseErrorKind::envelope:
        return "an envelope";
    case ParseErrorKind::address:
        return "an address of four members";
    case ParseErrorKind::base64:
        return "Base64 text";
    }
    QB_UNREACHABLE();
}

std::string describe(const ParseError& error)
{
    // The excerpt brings its own ": ", so the format has no blank after "found". An atom expected
    // at offset 7 with the excerpt "(" gives "expected an atom at byte 7, found: (", and with an
    // empty one "expected an atom at byte 7, found the end of the line".
    return fmt::format("expected {} at byte {}, found{}", expected_text(error.kind), error.offset,
        error.excerpt.empty() ? " the end of the line" : ": " + error.excerpt);
}

ImapError parse_error(std::string_view text, ParseError where)
{
    return { ImapErrorKind::parse, std::string(text), std::move(where) };
}

ImapError invalid_character(char character)
{
    // The one-character view points at the parameter, which lives until fmt has copied it into the
    // message.
    std::string_view escaped = character == '\r' ? "\\r" : character == '\n' ? "\\n" : std::string_view(&character, 1);
    return { ImapErrorKind::invalid_character, fmt::format("Invalid character in input: '{}'", escaped) };
}

ImapError line_too_long(std::size_t limit)
{
    return { ImapErrorKind::limit, fmt::format("Server response line longer than {} bytes", limit) };
}

ImapError literal_too_large(std::uint64_t size, std::uint64_t limit)
{
    return { ImapErrorKind::limit,
        fmt::format("Server literal of {} bytes is larger than the {} bytes held in memory", size, limit) };
}

ImapError nesting_too_deep(int limit, ParseError where)
{
    // The kind is parse rather than limit, so ImapSession::finish may skip such a response and
    // read on.
    return { ImapErrorKind::parse, fmt::format("Server response nests lists deeper than {}", limit), std::move(where) };
}

ImapError answer_too_large(std::uint64_t limit)
{
    return { ImapErrorKind::limit, fmt::format("Server answer larger than the {} bytes held in memory", limit) };
}

ImapError receiver_stopped()
{
    return { ImapErrorKind::stopped, "Fetch stopped by the receiver" };
}

std::string imap_error_text(const ImapError& error, std::string_view context)
{
    // The same test as in imap_error_scope. The two must agree, or a text without the "connection
    // broken: " prefix could carry the connection scope. With the context "Failed to list
    // folders", a lost connection gives "connection broken: Failed to list folders: Connection
    // Lost".
    if (error.kind == ImapErrorKind::no || error.kind == ImapErrorKind::bad)
        return fmt::format("{}: {}", context, error.message);
    return fmt::format("connection broken: {}: {}", context, error.message);
}

ErrorScope imap_error_scope(const ImapError& error, ErrorScope refused)
{
    if (error.kind == ImapErrorKind::no || error.kind == ImapErrorKind::bad)
        return refused;
    return ErrorScope::connection;
}

Error imap_failure(const ImapError& error, std::string_view context, ErrorScope refused)
{
    return Error(imap_error_text(error, context), imap_error_scope(error, refused));
}

std::string auth_failed_text(const ImapError& error)
{
    // One prefix serves every kind: a dropped connection reads "authentication failed: Connection
    // Lost".
    return "authentication failed: " + error.message;
}

} // namespace qb::imap_client
