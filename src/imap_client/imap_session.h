#pragma once

#include "imap_client/imap_error.h"
#include "imap_client/response_reader.h"
#include "net/socket_stream.h"
#include "net/tls.h"
#include "util/result.h"

#include <cstdint>
#include <memory>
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

    // Sends `command` (without tag and line end) and reads until its tagged
    // answer. Returns the untagged responses, each as sent (literals inline);
    // a NO or BAD answer is an error of that kind. Continuation requests are
    // not answered, and tagged lines with another tag are skipped.
    Result<std::vector<std::string>, ImapError> run(std::string_view command);

    // The greeting through the protocol layer (STARTTLS mode).
    Result<std::string, ImapError> read_greeting();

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
};

// session_run_command: the raw bytes of every untagged response to
// `command`, concatenated; for commands without a typed operation.
Result<std::string, ImapError> session_run_command(ImapSession& session, std::string_view command);

// LOGOUT; "Logout failed: <error>". The session must still be dropped.
Result<void> imap_logout(ImapSession& session);

} // namespace qb::imap_client
