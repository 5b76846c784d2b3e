/*
 * Runs IMAP commands over a plain or TLS stream and matches the answers to them. Commands take the
 * tags a1, a2 and so on from a shared counter; finish then reads responses through the one reader
 * until the command's tag returns, handing untagged ones to a handler on the way. The greeting is
 * read before the first command, and pipelined commands from send are finished in the order they
 * were sent. starttls swaps the stream under the session, so it comes before login or
 * authenticate_xoauth2.
 */
#include "imap_client/imap_session.h"

#include "imap_client/imap_quote.h"
#include "util/base64.h"

namespace qb::imap_client {

namespace {

// The completion of a tagged response: "OK", "NO" or "BAD" and the server's
// text (response code included).
Result<void, ImapError> tagged_status(const Response& response)
{
    if (response.word_at(0, "OK"))
        return {};
    if (response.word_at(0, "NO"))
        return no_response(response.text);
    if (response.word_at(0, "BAD"))
        return bad_response(response.text);
    // The parser gives every tagged response its status word.
    return unexpected_value(response.values.front(), ParseErrorKind::status, status_parse_failure);
}

} // namespace

// stream() reads m_stream, so the class must declare m_stream before m_reader: members are
// initialised in declaration order.
ImapSession::ImapSession(std::unique_ptr<net::SocketStream> plain)
    : m_stream(std::move(plain))
    , m_reader(stream())
{
}

ImapSession::ImapSession(std::unique_ptr<net::TlsStream> tls)
    : m_stream(std::move(tls))
    , m_reader(stream())
{
}

// The stream sits behind a unique_ptr, so its address does not change when the session is moved.
ImapSession::ImapSession(ImapSession&&) noexcept = default;
ImapSession& ImapSession::operator=(ImapSession&&) noexcept = default;
ImapSession::~ImapSession() = default;

bool ImapSession::is_tls() const
{
    return std::holds_alternative<std::unique_ptr<net::TlsStream>>(m_stream);
}

net::ByteStream& ImapSession::stream()
{
    return std::visit([](auto& owned) -> net::ByteStream& { return *owned; }, m_stream);
}

std::string ImapSession::next_tag()
{
    return "a" + std::to_string(++m_tag_counter);
}

Result<std::string, ImapError> ImapSession::read_line(std::size_t limit)
{
    return m_reader.read_line(limit);
}

Result<void, ImapError> ImapSession::write(std::string_view bytes)
{
    auto written = stream().write_all(bytes);
    if (!written)
        return stream_failure(written.error());
    return {};
}

// The command goes out as given, so a CR or LF in it would split the line; login quotes its
// arguments first. The tag is used up even when the write fails.
Result<std::string, ImapError> ImapSession::send_command(std::string_view command)
{
    std::string tag = next_tag();
    std::string line = tag;
    line += ' ';
    line += command;
    line += "\r\n";
    QB_TRY(write(line));
    return tag;
}

// All commands go out in one write. With the counter at 3, NOOP and CHECK become "a4 NOOP" and "a5
// CHECK", each ended by CRLF, and the tags come back in that order. An empty span writes nothing.
Result<std::vector<std::string>, ImapError> ImapSession::send(std::span<const std::string> commands)
{
    std::vector<std::string> tags;
    std::string lines;
    for (const auto& command : commands) {
        tags.push_back(next_tag());
        lines += tags.back();
        lines += ' ';
        lines += command;
        lines += "\r\n";
    }
    if (!lines.empty())
        QB_TRY(write(lines));
    return tags;
}

Result<void, ImapError> ImapSession::run(std::string_view command, const UntaggedHandler& on_untagged,
    const BodyLiteralHandler* body_handler, UnreadableResponse unreadable)
{
    std::string tag = QB_TRY(send_command(command));
    return finish(tag, on_untagged, body_handler, unreadable);
}

// Returns only at this tag or on an error. Completions with other tags are dropped, so finishing a
// later pipelined command first would consume the earlier one's completion.
Result<void, ImapError> ImapSession::finish(std::string_view tag, const UntaggedHandler& on_untagged,
    const BodyLiteralHandler* body_handler, UnreadableResponse unreadable)
{
    while (true) {
        auto response = read_response(m_reader, body_handler);
        if (!response) {
            // A parse failure has consumed its response to the end, so reading can go on with the
            // next one; other kinds return even under skip.
            if (unreadable == UnreadableResponse::skip && response.error().kind == ImapErrorKind::parse)
                continue;
            return std::move(response).error();
        }
        switch (response->kind) {
        case Response::Kind::untagged:
            // An error from the handler leaves the rest of the answer unread, so the session must
            // not run further commands after it.
            QB_TRY(on_untagged(std::move(response).value()));
            break;
        case Response::Kind::tagged:
            if (response->tag == tag)
                return tagged_status(*response);
            // A line tagged for another command (an ID answer that ran
            // late, say, or an earlier pipelined command's): not ours, skipped.
            break;
        case Response::Kind::continuation:
            break;
        }
    }
}

Result<std::vector<Response>, ImapError> ImapSession::run(std::string_view command)
{
    std::vector<Response> untagged;
    std::uint64_t held = 0;
    QB_TRY(run(command, [&](Response&& response) -> Result<void, ImapError> {
        held += response.held_octets;
        // Checked before the response is stored; a sum equal to the limit still passes.
        if (held > held_answer_octets)
            return answer_too_large(held_answer_octets);
        untagged.push_back(std::move(response));
        return {};
    }));
    return untagged;
}

Result<Response, ImapError> ImapSession::read_greeting()
{
    return read_response(m_reader);
}

Result<void, ImapError> ImapSession::starttls(const net::TlsContext& context, std::string_view server_name)
{
    QB_TRY(run("STARTTLS"));
    auto* plain = std::get_if<std::unique_ptr<net::SocketStream>>(&m_stream);
    QB_ASSERT(plain != nullptr);
    // release_fd takes the socket out of the plain stream, so after a failed handshake m_stream no
    // longer has a connection to use.
    auto tls = net::TlsStream::handshake((*plain)->release_fd(), context, server_name);
    if (!tls)
        return stream_failure(tls.error());
    m_stream = std::move(tls).value();
    // The assignment above destroyed the plain stream, so the reader must be attached to the new
    // one before the next read.
    m_reader.attach(stream());
    m_tag_counter = 0;
    return {};
}

Result<void, ImapError> ImapSession::login(std::string_view user, std::string_view password)
{
    // Both values are quoted before a tag is taken, so a CR or LF in either one fails with nothing
    // sent.
    std::string quoted_user = QB_TRY(quote_imap_string(user));
    std::string quoted_password = QB_TRY(quote_imap_string(password));
    QB_TRY(run("LOGIN " + quoted_user + " " + quoted_password));
    return {};
}

Result<void, ImapError> ImapSession::authenticate_xoauth2(std::string_view xoauth2)
{
    std::string tag = QB_TRY(send_command("AUTHENTICATE XOAUTH2"));
    std::string answer = base64::encode(xoauth2) + "\r\n";
    while (true) {
        // The credentials go out only when a continuation asks for them; untagged responses and
        // other tags lead to the next read.
        Response response = QB_TRY(read_response(m_reader));
        if (response.kind == Response::Kind::continuation) {
            // The challenge is the server's and stays out of the error; it
            // begins after "+ ".
            if (!base64::decode(response.text))
                return parse_error(authentication_parse_failure, { ParseErrorKind::base64, 2, "..." });
            QB_TRY(write(answer));
            continue;
        }
        if (response.kind == Response::Kind::tagged && response.tag == tag)
            return tagged_status(response);
    }
}

Result<void, ImapError> ImapSession::logout()
{
    QB_TRY(run("LOGOUT"));
    return {};
}

Result<void> imap_logout(ImapSession& session)
{
    // A server that closes the stream before its tagged OK gives "Logout failed: Connection Lost".
    auto done = session.logout();
    if (!done)
        return Error("Logout failed: " + done.error().message);
    return {};
}

} // namespace qb::imap_client
