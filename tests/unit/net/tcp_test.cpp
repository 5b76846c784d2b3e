#include "net/socket_stream.h"
#include "net/tcp.h"
#include "net/tls.h"
#include "support/loopback.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <csignal>
#include <thread>
#include <vector>

namespace qb::net {
namespace {

using namespace std::chrono_literals;

TEST(TcpConnect, SortsFailuresIntoRefusedTimedOutAndOther)
{
    std::uint16_t closed_port = test::listen_on_loopback(1).port; // closed again at once

    auto refused = tcp_connect("127.0.0.1", closed_port, 2s);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ConnectFailure::refused);

    // With a backlog of 0 that is never accepted, the kernel drops the SYNs of
    // every connect after the first few, so they time out.
    auto silent = test::listen_on_loopback(0);
    std::vector<UniqueFd> queued;
    Result<UniqueFd, ConnectError> attempt = ConnectError {};
    for (int tries = 0; tries < 4; ++tries) {
        attempt = tcp_connect("127.0.0.1", silent.port, 300ms);
        if (!attempt)
            break;
        queued.push_back(std::move(attempt).value());
    }
    ASSERT_FALSE(attempt);
    EXPECT_EQ(attempt.error().kind, ConnectFailure::timed_out);

    auto unresolved = tcp_connect("nonexistent.invalid", 993, 2s);
    ASSERT_FALSE(unresolved);
    EXPECT_EQ(unresolved.error().kind, ConnectFailure::other);
    EXPECT_FALSE(unresolved.error().message.empty());
}

TEST(SocketStream, ReadTimeOutAndClosedPeerAreErrorsNotSignals)
{
    auto listener = test::listen_on_loopback(4);
    auto connected = tcp_connect("127.0.0.1", listener.port, 2s);
    ASSERT_TRUE(connected);
    set_io_timeouts(connected->get(), 200ms, 200ms);
    UniqueFd peer(accept(listener.fd.get(), nullptr, nullptr));
    const int stream_fd = connected->get();
    SocketStream stream(std::move(connected).value());

    char buffer[16];
    auto timed_out = stream.read_some(buffer);
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error().message, "Connection timed out");

    // The default SIGPIPE action would end this test program.
    ASSERT_EQ(std::signal(SIGPIPE, SIG_DFL), SIG_DFL);
    // Once the peer's close has arrived, the first write may still be taken
    // in; the peer answers it with a reset, after which a write must fail.
    peer.reset();
    ASSERT_TRUE(test::eventually([stream_fd] { return test::socket_shows(stream_fd, POLLRDHUP); }));
    auto written = stream.write_all(std::string(64 * 1024, 'x'));
    if (written) {
        ASSERT_TRUE(test::eventually([stream_fd] { return test::socket_shows(stream_fd, POLLERR | POLLHUP); }));
        written = stream.write_all(std::string(64 * 1024, 'x'));
    }
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, StreamErrorKind::io);
}

TEST(TlsStream, HandshakeWithAPlainServerIsATlsError)
{
    auto listener = test::listen_on_loopback(4);
    std::thread server([&] {
        UniqueFd client(accept(listener.fd.get(), nullptr, nullptr));
        std::string_view greeting = "* OK plain IMAP here\r\n";
        send(client.get(), greeting.data(), greeting.size(), MSG_NOSIGNAL);
        char buffer[1024];
        recv(client.get(), buffer, sizeof buffer, 0);
    });
    auto connected = tcp_connect("127.0.0.1", listener.port, 2s);
    ASSERT_TRUE(connected);
    set_io_timeouts(connected->get(), 2s, 2s);
    auto context = TlsContext::create(CertificateCheck::verify);
    ASSERT_TRUE(context) << context.error().message;
    auto stream = TlsStream::handshake(std::move(connected).value(), *context, "localhost");
    server.join();
    ASSERT_FALSE(stream);
    EXPECT_EQ(stream.error().kind, StreamErrorKind::tls);
    EXPECT_NE(stream.error().message.find("SSL routines"), std::string::npos) << stream.error().message;
}

} // namespace
} // namespace qb::net
