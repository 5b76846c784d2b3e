#include "imap_client/imap_session.h"

#include "imap_client/ascii_text.h"
#include "imap_client/imap_quote.h"
#include "util/base64.h"

#include <optional>

namespace qb::imap_client {

namespace {

std::string_view without_line_end(std::string_view line)
{
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

// The completion of a tagged response: "OK", "NO" or "BAD" and the server's
// text (response code included).
Result<void, ImapError> parse_status(std::string_view rest)
{
    rest = without_line_end(rest);
    std::size_t blank = rest.find(' ');
    std::string_view word = rest.substr(0, blank);
    std::string_view text = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    if (equals_ignoring_ascii_case(word, "OK"))
        return {};
    if (equals_ignoring_ascii_case(word, "NO"))
        return no_response(text);
    if (equals_ignoring_ascii_case(word, "BAD"))
        return bad_response(text);
    return parse_error(status_parse_failure);
}

// The status of `response` when it is the tagged completion of `tag`.
std::optional<Result<void, ImapError>> tagged_status(std::string_view response, std::string_view tag)
{
    if (!response.starts_with(tag) || response.substr(tag.size(), 1) != " ")
        return std::nullopt;
    return parse_status(response.substr(tag.size() + 1));
}

// A continuation request: exactly "+" or "+ <text>"; the text is returned.
std::optional<std::string_view> continuation_text(std::string_view response)
{
    std::string_view line = without_line_end(response);
    if (line == "+")
        return std::string_view();
    if (line.starts_with("+ "))
        return line.substr(2);
    return std::nullopt;
}

} // namespace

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

Result<std::vector<std::string>, ImapError> ImapSession::run(std::string_view command)
{
    std::string tag = QB_TRY(send_command(command));
    std::vector<std::string> untagged;
    while (true) {
        std::string response = QB_TRY(m_reader.read_response());
        if (response.starts_with('*')) {
            untagged.push_back(std::move(response));
            continue;
        }
        if (auto status = tagged_status(response, tag)) {
            QB_TRY(std::move(*status));
            return untagged;
        }
        // A continuation request or a line tagged for another command (an
        // ID answer that ran late, say): not ours, skipped.
    }
}

Result<std::string, ImapError> ImapSession::read_greeting()
{
    return m_reader.read_response();
}

Result<void, ImapError> ImapSession::starttls(const net::TlsContext& context, std::string_view server_name)
{
    QB_TRY(run("STARTTLS"));
    auto* plain = std::get_if<std::unique_ptr<net::SocketStream>>(&m_stream);
    QB_ASSERT(plain != nullptr);
    auto tls = net::TlsStream::handshake((*plain)->release_fd(), context, server_name);
    if (!tls)
        return stream_failure(tls.error());
    m_stream = std::move(tls).value();
    m_reader.attach(stream());
    m_tag_counter = 0;
    return {};
}

Result<void, ImapError> ImapSession::login(std::string_view user, std::string_view password)
{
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
        std::string response = QB_TRY(m_reader.read_response());
        if (response.starts_with('*'))
            continue;
        if (auto challenge = continuation_text(response)) {
            if (!base64::decode(*challenge))
                return parse_error(authentication_parse_failure);
            QB_TRY(write(answer));
            continue;
        }
        if (auto status = tagged_status(response, tag))
            return std::move(*status);
    }
}

Result<void, ImapError> ImapSession::logout()
{
    QB_TRY(run("LOGOUT"));
    return {};
}

Result<std::string, ImapError> session_run_command(ImapSession& session, std::string_view command)
{
    auto responses = QB_TRY(session.run(command));
    std::string joined;
    for (const auto& response : responses)
        joined += response;
    return joined;
}

Result<void> imap_logout(ImapSession& session)
{
    auto done = session.logout();
    if (!done)
        return Error("Logout failed: " + done.error().message);
    return {};
}

} // namespace qb::imap_client
