#pragma once

#include "imap_client/imap_error.h"
#include "imap_client/response_parser.h"
#include "imap_client/response_reader.h"
#include "net/cancellation.h"
#include "net/socket_stream.h"
#include "net/tls.h"
#include "util/result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qb::imap_client {

// An IMAP connection, plain or TLS, and the protocol layer on it: tags
// "a1", "a2", … counted per stream, the response reader, and the commands
// this system sends. Used by one thread at a time; dropping it closes the
// socket without LOGOUT.
class ImapSession {
public:
    explicit ImapSession(std::unique_ptr<net::SocketStream> plain);
    explicit ImapSession(std::unique_ptr<net::TlsStream> tls);
    ImapSession(ImapSession&&) noexcept;
    ImapSession& operator=(ImapSession&&) noexcept;
    ~ImapSession();

    bool is_tls() const;

    // Keeps the watch on this session's socket for the session's life.
    void keep_watch(net::Cancellation::Watch watch) { m_watch = std::move(watch); }

    // What run() does with an untagged response the grammar refuses.
    enum class UnreadableResponse { fail, skip };

    using UntaggedHandler = std::function<Result<void, ImapError>(Response&&)>;

    // Sends `command` (without tag and line end) and reads until its tagged
    // answer, handing each untagged response to `on_untagged` as soon as it is
    // parsed; an error from it ends the command and is returned (the rest of
    // the answer stays unread, so the session must then be dropped). Message
    // bodies of FETCH responses go to `body_handler` when it is set. A NO or
    // BAD answer is an error of that kind. Continuation requests are not
    // answered, and tagged lines with another tag are skipped.
    Result<void, ImapError> run(std::string_view command, const UntaggedHandler& on_untagged,
        const BodyLiteralHandler* body_handler = nullptr, UnreadableResponse unreadable = UnreadableResponse::fail);

    // run() collecting the untagged responses, at most held_answer_octets of them.
    Result<std::vector<Response>, ImapError> run(std::string_view command);

    // Pipelining (RFC 3501 section 5.5): send() writes the commands in one
    // write and returns their tags in order; finish() then reads up to one
    // command's tagged answer, as run() does. Each sent command is finished,
    // in the order sent: the server answers in that order, and a tagged line
    // met on the way (an earlier command's) is skipped. A caller sends
    // together only commands whose meaning does not depend on the answers of
    // the others.
    Result<std::vector<std::string>, ImapError> send(std::span<const std::string> commands);
    Result<void, ImapError> finish(std::string_view tag, const UntaggedHandler& on_untagged,
        const BodyLiteralHandler* body_handler = nullptr, UnreadableResponse unreadable = UnreadableResponse::fail);

    // The limits of the responses read from now on.
    const ResponseLimits& limits() const { return m_reader.limits(); }
    void set_limits(ResponseLimits limits) { m_reader.set_limits(limits); }

    // The greeting through the protocol layer (STARTTLS mode).
    Result<Response, ImapError> read_greeting();

    // STARTTLS, then the handshake on the same socket. Whatever the server
    // sent after its OK in plain text is dropped, and tags start again.
    Result<void, ImapError> starttls(const net::TlsContext& context, std::string_view server_name);

    Result<void, ImapError> login(std::string_view user, std::string_view password);

    // AUTHENTICATE XOAUTH2: each continuation request is answered with the
    // Base64 of `xoauth2` (RFC 7628 servers send an error challenge first and
    // expect an answer before the tagged NO).
    Result<void, ImapError> authenticate_xoauth2(std::string_view xoauth2);

    Result<void, ImapError> logout();

    // Raw access before the protocol layer takes over (greeting and ID in
    // plain and TLS mode): one line by the line rule, and raw bytes out.
    Result<std::string, ImapError> read_line(std::size_t limit);
    Result<void, ImapError> write(std::string_view bytes);

private:
    net::ByteStream& stream();
    std::string next_tag();
    Result<std::string, ImapError> send_command(std::string_view command);

    std::variant<std::unique_ptr<net::SocketStream>, std::unique_ptr<net::TlsStream>> m_stream;
    ResponseReader m_reader; // reads from the stream above, which lives on the heap
    std::uint32_t m_tag_counter = 0;
    net::Cancellation::Watch m_watch;
};

// What one answer collected by ImapSession::run may hold in memory.
inline constexpr std::uint64_t held_answer_octets = 256 * 1024 * 1024;

// LOGOUT; "Logout failed: <error>". The session must still be dropped.
Result<void> imap_logout(ImapSession& session);

} // namespace qb::imap_client
