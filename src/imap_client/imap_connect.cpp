/*
 * Opens a connection to an account's IMAP server and brings it to the authenticated state.
 * imap_connect picks one of three paths by the encryption setting; each opens the socket with
 * open_tcp, puts it in a stream owned by an ImapSession, reads the greeting and authenticates
 * last. The two TLS paths create their context before the socket, so a setup failure costs no
 * connection. The ID exchange in greet belongs to the direct TLS and plain paths. The first
 * failing step ends the attempt with its own text.
 */
#include "imap_client/imap_connect.h"

#include "imap_client/id_exchange.h"
#include "net/tcp.h"
#include "net/tls.h"

#include <fmt/format.h>

namespace qb::imap_client {

namespace {

// Lines read before the protocol layer takes over (greeting, ID answer).
constexpr std::size_t server_line_limit = 8192;
constexpr int id_answer_line_limit = 20;

// Timeout and refusal have fixed texts that leave out error.message; any other failure keeps it. A
// refusal by mail.example.org:993 gives "connection refused: Server mail.example.org:993 refused
// the connection".
std::string connect_failure_text(const net::ConnectError& error, std::string_view address)
{
    switch (error.kind) {
    case net::ConnectFailure::timed_out:
        return fmt::format("connection timed out: Could not reach {} within timeout", address);
    case net::ConnectFailure::refused:
        return fmt::format("connection refused: Server {} refused the connection", address);
    default:
        return fmt::format("connection refused: Could not connect to {}: {}", address, error.message);
    }
}

// A connected socket and the watch that lets the limits' cancellation cut it;
// the watch goes to the session.
struct OpenedSocket {
    // Declared before the watch, so that destroying an OpenedSocket that still owns both ends the
    // watch before the descriptor closes.
    UniqueFd fd;
    net::Cancellation::Watch watch;
};

Result<OpenedSocket> open_tcp(const AccountConfig& account, std::string_view address, const ConnectLimits& limits)
{
    auto connected
        = net::tcp_connect(account.imap_host, account.imap_port, limits.connect_timeout, limits.cancellation);
    if (!connected)
        return Error(connect_failure_text(connected.error(), address));
    // No watch is taken as a cancellation that has already happened. It is reported as the kind
    // other, so its text ends in "the connection was cancelled".
    auto watch = limits.cancellation.watch(connected->get());
    if (!watch)
        return Error(connect_failure_text({ net::ConnectFailure::other, "the connection was cancelled" }, address));
    // Set before any handshake or greeting, so those reads and writes are bounded as well.
    net::set_io_timeouts(connected->get(), limits.io_timeout, limits.io_timeout);
    return OpenedSocket { std::move(connected).value(), std::move(*watch) };
}

Result<net::TlsContext> tls_context(const AccountConfig& account)
{
    auto context = net::TlsContext::create(
        account.skip_cert_check ? net::CertificateCheck::skip : net::CertificateCheck::verify);
    if (!context)
        return Error("TLS init failed: " + context.error().message);
    return std::move(context).value();
}

Error greeting_failure(std::string_view address, std::string_view cause)
{
    return Error(fmt::format("Failed to read IMAP greeting from {}: {}", address, cause));
}

// The line rule before the protocol layer: the end of the stream reads as
// "connection closed".
std::string line_failure_text(const ImapError& error)
{
    return error.kind == ImapErrorKind::connection_lost ? "connection closed" : error.message;
}

// The greeting, then ID when `id_host` or the greeting asks for it. The answer
// ends at the line tagged "m0", whatever its status, or after the line limit;
// lines left unread are skipped later by the protocol layer.
Result<void> greet(ImapSession& session, std::string_view id_host, std::string_view address)
{
    // Taken as a raw line because greeting_offers_id searches its text.
    auto greeting = session.read_line(server_line_limit);
    if (!greeting)
        return greeting_failure(address, line_failure_text(greeting.error()));
    if (!host_expects_id(id_host) && !greeting_offers_id(*greeting))
        return {};
    if (auto sent = session.write(id_command); !sent)
        return greeting_failure(address, line_failure_text(sent.error()));
    // Session tags start with "a", so none equals m0: if the limit ends this loop early,
    // ImapSession::finish passes over the late m0 line.
    for (int line_number = 0; line_number < id_answer_line_limit; ++line_number) {
        auto line = session.read_line(server_line_limit);
        if (!line)
            return greeting_failure(address, line_failure_text(line.error()));
        if (line->starts_with("m0 "))
            break;
    }
    return {};
}

std::string xoauth2_string(std::string_view email, std::string_view token)
{
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and the "a" of auth would otherwise become part of it.
    return fmt::format("user={}\x01"
                       "auth=Bearer {}\x01\x01",
        email, token);
}

Result<void> authenticate(ImapSession& session, const AccountConfig& account)
{
    Result<void, ImapError> done;
    // Only the exact text "oauth2" selects the token; any other method logs in with user name and
    // password. A missing token is reported before anything is sent.
    if (account.auth_method == "oauth2") {
        if (!account.oauth_access_token)
            return Error("OAuth2 selected but no access token provided");
        done = session.authenticate_xoauth2(xoauth2_string(account.email, *account.oauth_access_token));
    } else {
        done = session.login(account.username, account.password);
    }
    if (!done)
        return Error(auth_failed_text(done.error()));
    return {};
}

Result<ImapSession> connect_tls(const AccountConfig& account, std::string_view address, const ConnectLimits& limits)
{
    net::TlsContext context = QB_TRY(tls_context(account));
    OpenedSocket socket = QB_TRY(open_tcp(account, address, limits));
    // socket.watch stays in this frame during the handshake, so a cancellation can cut that too;
    // it moves to the session once there is one.
    auto stream = net::TlsStream::handshake(std::move(socket.fd), context, account.imap_host);
    if (!stream)
        return Error(fmt::format("TLS handshake failed with {}: {}", address, stream.error().message));
    ImapSession session(std::move(stream).value());
    session.keep_watch(std::move(socket.watch));
    QB_TRY(greet(session, account.imap_host, address));
    QB_TRY(authenticate(session, account));
    return session;
}

Result<ImapSession> connect_starttls(
    const AccountConfig& account, std::string_view address, const ConnectLimits& limits)
{
    net::TlsContext context = QB_TRY(tls_context(account));
    OpenedSocket socket = QB_TRY(open_tcp(account, address, limits));
    ImapSession session(std::make_unique<net::SocketStream>(std::move(socket.fd)));
    session.keep_watch(std::move(socket.watch));
    if (auto greeting = session.read_greeting(); !greeting)
        return greeting_failure(address, greeting.error().message);
    if (auto upgraded = session.starttls(context, account.imap_host); !upgraded)
        return Error("STARTTLS upgrade failed: " + upgraded.error().message);
    // Comes after the upgrade, so that the password or token travels inside TLS.
    QB_TRY(authenticate(session, account));
    return session;
}

Result<ImapSession> connect_plain(const AccountConfig& account, std::string_view address, const ConnectLimits& limits)
{
    OpenedSocket socket = QB_TRY(open_tcp(account, address, limits));
    ImapSession session(std::make_unique<net::SocketStream>(std::move(socket.fd)));
    session.keep_watch(std::move(socket.watch));
    // The host as the address text shows it, up to its first ":".
    QB_TRY(greet(session, address.substr(0, address.find(':')), address));
    QB_TRY(authenticate(session, account));
    return session;
}

} // namespace

Result<ImapSession> imap_connect(const AccountConfig& account, const ConnectLimits& limits)
{
    // Used in the failure texts, and connect_plain cuts the host back out of it: mail.example.org
    // and 143 give mail.example.org:143.
    std::string address = fmt::format("{}:{}", account.imap_host, account.imap_port);
    if (account.encryption == "SSL/TLS")
        return connect_tls(account, address, limits);
    if (account.encryption == "STARTTLS")
        return connect_starttls(account, address, limits);
    return connect_plain(account, address, limits);
}

} // namespace qb::imap_client
