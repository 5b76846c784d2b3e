/*
 * Sends single HTTPS requests and returns the reply's body. The two helpers build the complete
 * request text and pass it to the common function, which connects, runs the TLS handshake, writes,
 * and reads until the peer closes. Nothing is reused between calls, and the first step to fail
 * ends the call with its name in front of the error text.
 */
#include "oauth/https_client.h"

#include "net/tcp.h"
#include "net/tls.h"
#include "oauth/http_reply.h"
#include "oauth/url_parts.h"

#include <atomic>
#include <chrono>
#include <fmt/format.h>

namespace qb::oauth {

namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t https_port = 443;
// Bounds each receive on the socket, not the reply as a whole.
constexpr auto read_timeout = 30s;
// No limit of our own: the system's own SYN retries end a connect to a silent
// host (about two minutes on Linux); this bound only keeps the call finite.
constexpr auto connect_timeout = 130s;

#ifdef QB_TEST_BUILD
std::atomic<std::uint16_t> s_test_port { 0 };

std::uint16_t port_to_use()
{
    // Loaded once, so the value tested is also the value returned, even if a test changes the port
    // meanwhile.
    std::uint16_t port = s_test_port.load();
    return port != 0 ? port : https_port;
}
#else
std::uint16_t port_to_use()
{
    return https_port;
}
#endif

// Zero bytes mean the end of the stream, the only sign of a complete reply used here. The helpers
// therefore send "Connection: close"; on a connection kept open this would wait until the read
// time-out and fail.
Result<std::string> read_to_end(net::ByteStream& stream)
{
    std::string reply;
    char buffer[16 * 1024];
    for (;;) {
        auto received = stream.read_some(buffer);
        if (!received)
            return Error("Read: " + received.error().message);
        if (*received == 0)
            return reply;
        reply.append(buffer, *received);
    }
}

} // namespace

Result<std::string> https_request(std::string_view url, std::string_view request)
{
    std::string host = split_url_host(url);
    std::uint16_t port = port_to_use();

    auto context = net::TlsContext::create(net::CertificateCheck::verify);
    if (!context)
        return Error("TLS init: " + context.error().message);

    auto socket = net::tcp_connect(host, port, connect_timeout);
    if (!socket)
        return Error(fmt::format("Connect to {}:{}: {}", host, port, socket.error().message));
    // Zero leaves writes without a time-out.
    net::set_io_timeouts(socket->get(), read_timeout, 0ms);

    // The limits are set before this call so that they also cover the handshake's reads. The
    // stream takes over the socket and closes it when it goes out of scope.
    auto stream = net::TlsStream::handshake(std::move(socket).value(), *context, host);
    if (!stream)
        return Error("TLS handshake: " + stream.error().message);

    if (auto written = (*stream)->write_all(request); !written)
        return Error("Write: " + written.error().message);

    auto reply = QB_TRY(read_to_end(**stream));
    return http_reply_body(reply);
}

// The pairs { "code", "x" } and { "state", "y" } give the body "code=x&state=y" and a
// Content-Length of 14. Names and values are encoded separately, so the "=" and "&" added here
// stay the only separators.
Result<std::string> http_post_form(std::string_view url, const FormPairs& pairs)
{
    std::string body;
    for (std::size_t index = 0; index < pairs.size(); ++index) {
        const auto& [name, value] = pairs[index];
        if (index > 0)
            body += '&';
        body += url_encode(name);
        body += '=';
        body += url_encode(value);
    }
    std::string request = fmt::format("POST {} HTTP/1.1\r\nHost: {}\r\nContent-Type: "
                                      "application/x-www-form-urlencoded\r\nContent-Length: {}\r\nConnection: "
                                      "close\r\n\r\n{}",
        split_url(url), split_url_host(url), body.size(), body);
    return https_request(url, request);
}

Result<std::string> http_get_bearer(std::string_view url, std::string_view access_token)
{
    std::string request
        = fmt::format("GET {} HTTP/1.1\r\nHost: {}\r\nAuthorization: Bearer {}\r\nConnection: close\r\n\r\n",
            split_url(url), split_url_host(url), access_token);
    return https_request(url, request);
}

#ifdef QB_TEST_BUILD
void test_only_set_https_port(std::uint16_t port)
{
    s_test_port.store(port);
}
#endif

} // namespace qb::oauth
