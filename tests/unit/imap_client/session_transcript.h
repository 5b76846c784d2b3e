#pragma once

#include "imap_client/imap_session.h"
#include "util/unique_fd.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <memory>
#include <string>
#include <string_view>

namespace qb::imap_client::testing {

// A session whose server side is written in full before the client speaks:
// the server's answers for a whole conversation, read in order, and the
// client's commands collected for comparison. After `server_bytes` the
// server closes its side, so a missing answer reads as a lost connection.
// Keep the answers under the socket buffer (about 200 KB).
class SessionTranscript {
public:
    explicit SessionTranscript(std::string_view server_bytes)
    {
        int ends[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        m_server = UniqueFd(ends[0]);
        EXPECT_EQ(send(m_server.get(), server_bytes.data(), server_bytes.size(), 0),
            static_cast<ssize_t>(server_bytes.size()));
        shutdown(m_server.get(), SHUT_WR);
        m_session = std::make_unique<ImapSession>(std::make_unique<net::SocketStream>(UniqueFd(ends[1])));
    }

    ImapSession& session() { return *m_session; }

    // Everything the client has written so far.
    std::string sent()
    {
        char buffer[4096];
        ssize_t size;
        while ((size = recv(m_server.get(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            m_sent.append(buffer, static_cast<std::size_t>(size));
        return m_sent;
    }

private:
    UniqueFd m_server;
    std::unique_ptr<ImapSession> m_session;
    std::string m_sent;
};

} // namespace qb::imap_client::testing
