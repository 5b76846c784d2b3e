#pragma once

#include "support/loopback.h"
#include "util/unique_fd.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace qb::imap_client::testing {

// The server side of one accepted connection, plain or (after start_tls) TLS.
class FakeConnection {
public:
    explicit FakeConnection(UniqueFd socket);
    ~FakeConnection();

    void send(std::string_view bytes);
    // Bytes straight onto the socket, past TLS.
    void send_raw(std::string_view bytes);
    // One line through its LF; empty when the client closed or went silent
    // for two seconds.
    std::string read_line();
    // Server side of a TLS handshake with a fresh self-signed certificate.
    bool start_tls();
    void close();

private:
    struct Tls;
    UniqueFd m_socket;
    std::unique_ptr<Tls> m_tls;
};

// A scripted IMAP server on a free loopback port: it accepts one connection
// and runs `script` on it in a thread of its own; the destructor waits for
// the script to end.
class FakeImapServer {
public:
    using Script = std::function<void(FakeConnection&)>;

    explicit FakeImapServer(Script script);
    ~FakeImapServer();

    std::uint16_t port() const { return m_listener.port; }

private:
    test::LoopbackListener m_listener;
    std::thread m_thread;
};

} // namespace qb::imap_client::testing
