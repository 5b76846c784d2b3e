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
    return { error.kind == net::StreamErrorKind::tls ? ImapErrorKind::tls : ImapErrorKind::io, error.message };
}

ImapError parse_error(std::string_view text)
{
    return { ImapErrorKind::parse, std::string(text) };
}

ImapError invalid_character(char character)
{
    std::string_view escaped = character == '\r' ? "\\r" : character == '\n' ? "\\n" : std::string_view(&character, 1);
    return { ImapErrorKind::invalid_character, fmt::format("Invalid character in input: '{}'", escaped) };
}

std::string imap_error_text(const ImapError& error, std::string_view context)
{
    if (error.kind == ImapErrorKind::no || error.kind == ImapErrorKind::bad)
        return fmt::format("{}: {}", context, error.message);
    return fmt::format("connection broken: {}: {}", context, error.message);
}

std::string auth_failed_text(const ImapError& error)
{
    return "authentication failed: " + error.message;
}

} // namespace qb::imap_client
