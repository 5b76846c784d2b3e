#pragma once

// A TCP proxy on loopback in front of a test server that cuts connections at
// chosen points of the conversation, for reconnect tests:
//
//   qb::test::CuttingProxy proxy(server.port(), {
//       { .client_sends = "RFC822.SIZE" },                         // cut instead of forwarding
//       { .client_sends = "BODY.PEEK[]", .after_server_bytes = 5000 }, // cut inside the answer
//   });
//   connect to 127.0.0.1:proxy.port(); proxy.cuts() counts what happened.
// A rule with `.stall = true` holds the connection open instead of cutting
// it: the client waits for bytes that never come, until it gives up itself.
//
// A rule fires when a client's bytes contain its text, at most `times` times
// over all connections; rules are tried in order and one fires per command.

#include "support/loopback.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qb::test {

struct CutRule {
    std::string client_sends;
    // 0: the command never reaches the server; n: the server's answer is cut
    // after n bytes of it have passed.
    std::size_t after_server_bytes = 0;
    int times = 1;
    // Matches let through before the rule fires.
    int skip = 0;
    // Instead of the cut, nothing more passes either way (the connection stays
    // open until the client closes it or the proxy goes away).
    bool stall = false;
};

class CuttingProxy {
public:
    CuttingProxy(std::uint16_t target_port, std::vector<CutRule> rules);
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;
    ~CuttingProxy();

    std::uint16_t port() const { return m_listener.port; }
    int cuts() const { return m_cuts.load(); }
    // Connections relayed, and reads of client bytes forwarded: a client that
    // waits for each answer before its next command makes one per round trip.
    int connections() const { return m_connections.load(); }
    int client_sends() const { return m_client_sends.load(); }

private:
    void accept_loop();
    void relay(UniqueFd client);
    // The byte budget of the server's answer after a command, or -1 for no cut.
    long long arm(std::string_view client_bytes, bool& cut_now, bool& stall);
    // Reads and drops the client's bytes until it closes or the proxy stops.
    void hold(int client);

    std::uint16_t m_target_port;
    LoopbackListener m_listener;
    std::mutex m_rules_mutex;
    std::vector<CutRule> m_rules;
    std::atomic<int> m_cuts { 0 };
    std::atomic<int> m_connections { 0 };
    std::atomic<int> m_client_sends { 0 };
    std::atomic<bool> m_stopping { false };
    std::mutex m_threads_mutex;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

} // namespace qb::test
