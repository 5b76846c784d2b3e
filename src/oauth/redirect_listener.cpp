/*
 * Receives the provider's redirect on a loopback socket and turns it into an authorization code or
 * an error. The listener is bound first, because its port is known only then; waiting polls for a
 * connection, reads the request, parses its query, sends the browser a page and finally judges the
 * parameters. The listening socket is switched to non-blocking so that the wait can time out,
 * while the accepted connection is kept blocking for its read and write. Failures before the page
 * is sent leave the browser without an answer.
 */
#include "oauth/redirect_listener.h"

#include "net/socket_stream.h"
#include "oauth/result_page.h"
#include "oauth/white_space.h"
#include "util/utf8.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <array>
#include <cerrno>
#include <fmt/format.h>
#include <thread>

namespace qb::oauth {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t request_buffer_bytes = 4096;
constexpr std::string_view timeout_text
    = "Anmeldung abgebrochen: Das Browser-Fenster wurde geschlossen oder die Zeit ist abgelaufen.";
constexpr std::string_view state_mismatch_text = "OAuth state mismatch — possible CSRF attack. Please try again.";

std::string system_text(int error_number)
{
    return net::socket_error_text(error_number);
}

// Reads the current flags first, so that only O_NONBLOCK changes and other status flags survive.
bool set_nonblocking(int fd, bool nonblocking)
{
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return false;
    flags = nonblocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    return fcntl(fd, F_SETFL, flags) == 0;
}

// Polls instead of blocking in accept, which gives the wait an end. With the defaults that means a
// try about every 100 ms for 90 seconds.
Result<UniqueFd> accept_first_connection(const RedirectListener& listener, const RedirectLimits& limits)
{
    auto started = Clock::now();
    for (;;) {
        int fd = accept4(listener.socket.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            return UniqueFd(fd);
        // Saved at once, since later calls may overwrite errno.
        int error_number = errno;
        if (error_number == EINTR)
            continue;
        if (error_number != EAGAIN && error_number != EWOULDBLOCK)
            return Error("Accept failed: " + system_text(error_number));
        // Checked only after a failed try, so even a zero limit accepts a connection that is
        // already waiting. The last sleep can carry the wait slightly past the limit.
        if (Clock::now() - started > limits.wait_for_browser)
            return Error(std::string(timeout_text));
        std::this_thread::sleep_for(limits.poll_interval);
    }
}

Result<std::string> read_request_once(int fd, std::chrono::milliseconds timeout)
{
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000.
    timeval limit { static_cast<time_t>(timeout.count() / 1000),
        static_cast<suseconds_t>(timeout.count() % 1000 * 1000) };
    // Without the limit the read is still bounded by the browser closing.
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::array<char, request_buffer_bytes> buffer {};
    ssize_t received;
    do {
        received = recv(fd, buffer.data(), buffer.size(), 0);
    } while (received < 0 && errno == EINTR);
    // An expired receive limit also ends here, as EAGAIN. A peer that closes without sending gives
    // 0 instead, hence an empty request, which parses to no parameters and fails the state check.
    if (received < 0)
        return Error("Read failed: " + system_text(errno));
    return std::string(buffer.data(), static_cast<std::size_t>(received));
}

void answer_browser(int fd, SignInOutcome outcome, std::string_view locale)
{
    std::string page = result_page(outcome, locale);
    // Content-Length counts bytes, as page.size() does, so translated texts with multi-byte
    // characters are measured correctly.
    std::string reply = fmt::format("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                                    "{}\r\nConnection: close\r\n\r\n{}",
        page.size(), page);
    // The browser may already have gone; the sign-in's outcome does not
    // depend on it seeing the page.
    std::string_view rest = reply;
    while (!rest.empty()) {
        // send may take only part of the reply, so the loop continues with the rest. MSG_NOSIGNAL
        // turns a closed connection into an error return; SIGPIPE would by default end the
        // process.
        ssize_t sent = send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return;
        rest.remove_prefix(static_cast<std::size_t>(sent));
    }
}

Result<std::string> decide(const RedirectQuery& query, std::string_view expected_state)
{
    // The state comes first, so neither an error text nor a code is reported from a redirect that
    // does not belong to this sign-in. An absent state counts as a mismatch.
    if (!query.state || *query.state != expected_state)
        return Error(std::string(state_mismatch_text));
    // An error outranks a code when both are present, matching the choice of page in
    // wait_for_redirect.
    if (query.error)
        return Error("OAuth error: " + *query.error);
    return missing_code_error(query.code);
}

} // namespace

Result<RedirectListener> bind_loopback()
{
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid())
        return Error("Failed to bind localhost: " + system_text(errno));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose. getsockname then overwrites `address` with the real port, so
    // it must follow bind; the port arrives in network byte order and is converted below.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(socket.get(), SOMAXCONN) != 0
        || getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return Error("Failed to bind localhost: " + system_text(errno));
    return RedirectListener { std::move(socket), ntohs(address.sin_port) };
}

RedirectQuery parse_redirect_request(std::string_view request)
{
    RedirectQuery query;
    std::string text = utf8::to_valid_lossy(request);
    std::string_view line = std::string_view(text).substr(0, text.find('\n'));
    // The target is the second word of "GET /?code=… HTTP/1.1".
    auto words = split_white_space(line);
    if (words.size() < 2)
        return query;
    std::string_view target = words[1];
    auto question = target.find('?');
    if (question == std::string_view::npos)
        return query;
    std::string_view rest = target.substr(question + 1);
    // A second "?" ends the query: "code=a?state=b" yields only the code "a".
    rest = rest.substr(0, rest.find('?'));
    while (true) {
        std::string_view piece = rest.substr(0, rest.find('&'));
        auto equals = piece.find('=');
        std::string_view name = piece.substr(0, equals);
        // A name without "=" counts as present with an empty value, which differs from an absent
        // parameter.
        std::string value(equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1));
        if (name == "code")
            query.code = std::move(value);
        else if (name == "state")
            query.state = std::move(value);
        else if (name == "error")
            query.error = std::move(value);
        // Equal sizes mean that no "&" was left. In "code=a&state=b" the first piece has 6 of 14
        // bytes, so 7 are removed and "state=b" remains as the last piece.
        if (piece.size() == rest.size())
            break;
        rest.remove_prefix(piece.size() + 1);
    }
    return query;
}

Result<std::string> wait_for_redirect(
    const RedirectListener& listener, std::string_view expected_state, std::string_view locale, RedirectLimits limits)
{
    if (!set_nonblocking(listener.socket.get(), true))
        return Error("Failed to set nonblocking: " + system_text(errno));
    UniqueFd connection = QB_TRY(accept_first_connection(listener, limits));
    // On a non-blocking connection recv could fail with EAGAIN before the request arrives, and the
    // receive limit would have no effect.
    if (!set_nonblocking(connection.get(), false))
        return Error("Failed to set stream to blocking: " + system_text(errno));
    std::string request = QB_TRY(read_request_once(connection.get(), limits.read_timeout));
    RedirectQuery query = parse_redirect_request(request);
    bool succeeded = query.code && !query.error;
    answer_browser(connection.get(), succeeded ? SignInOutcome::success : SignInOutcome::failure, locale);
    return decide(query, expected_state);
}

Result<std::string> missing_code_error(std::optional<std::string> code)
{
    // Only an absent code is refused; an empty one is passed on.
    if (!code)
        return Error("No authorization code received.");
    return std::move(*code);
}

} // namespace qb::oauth
