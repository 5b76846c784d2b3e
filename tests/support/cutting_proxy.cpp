/*
 * Passes bytes between test clients and a loopback server, and ends or freezes a connection when a
 * rule matches what the client sent. An acceptor thread starts one relay thread per client; each
 * relay asks arm() about every read from its client and keeps its own byte budget. The rules are
 * shared by all relays under a mutex. Waits time out after 100 ms so that the threads notice
 * m_stopping.
 */
#include "support/cutting_proxy.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qb::test {

namespace {

// A failure gives an invalid descriptor, on which relay() gives up and drops the client.
UniqueFd connect_loopback(std::uint16_t port)
{
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return UniqueFd();
    return fd;
}

// send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE that would end the test process.
bool send_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        auto sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

} // namespace

CuttingProxy::CuttingProxy(std::uint16_t target_port, std::vector<CutRule> rules)
    : m_target_port(target_port)
    , m_listener(listen_on_loopback(16))
    , m_rules(std::move(rules))
{
    // Started in the body, when the listener and rules it uses are already constructed.
    m_acceptor = std::thread([this] { accept_loop(); });
}

CuttingProxy::~CuttingProxy()
{
    // The flag comes first so that woken threads leave their loops. The acceptor is joined before
    // m_threads is walked, so no relay can be added meanwhile.
    m_stopping = true;
    ::shutdown(m_listener.fd.get(), SHUT_RDWR);
    m_acceptor.join();
    std::scoped_lock lock(m_threads_mutex);
    for (auto& thread : m_threads)
        thread.join();
}

void CuttingProxy::accept_loop()
{
    while (!m_stopping) {
        pollfd waiting { m_listener.fd.get(), POLLIN, 0 };
        if (::poll(&waiting, 1, 100) <= 0)
            continue;
        UniqueFd client(::accept4(m_listener.fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client.valid())
            continue;
        std::scoped_lock lock(m_threads_mutex);
        m_threads.emplace_back([this, fd = std::move(client)]() mutable { relay(std::move(fd)); });
    }
}

// Looks at one read at a time, and the first matching rule decides. A rule with skip 2 and times 1
// lets two matches pass and fires on the third.
long long CuttingProxy::arm(std::string_view client_bytes, bool& cut_now, bool& stall)
{
    std::scoped_lock lock(m_rules_mutex);
    for (auto& rule : m_rules) {
        if (rule.times <= 0 || client_bytes.find(rule.client_sends) == std::string_view::npos)
            continue;
        if (rule.skip > 0) {
            --rule.skip;
            return -1;
        }
        --rule.times;
        cut_now = rule.after_server_bytes == 0;
        stall = rule.stall;
        return static_cast<long long>(rule.after_server_bytes);
    }
    return -1;
}

void CuttingProxy::relay(UniqueFd client)
{
    auto server = connect_loopback(m_target_port);
    if (!server.valid())
        return;
    ++m_connections;
    long long budget = -1; // server bytes still allowed before the cut
    bool stall = false; // the cut is a stall
    char buffer[64 * 1024];
    while (!m_stopping) {
        pollfd fds[2] = { { client.get(), POLLIN, 0 }, { server.get(), POLLIN, 0 } };
        if (::poll(fds, 2, 100) <= 0)
            continue;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            auto got = ::recv(client.get(), buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            bool cut_now = false;
            auto armed = arm(std::string_view(buffer, static_cast<std::size_t>(got)), cut_now, stall);
            if (cut_now) {
                // Counted before the connection closes, so a client that sees the end finds cuts()
                // already raised.
                ++m_cuts;
                if (stall)
                    hold(client.get());
                break;
            }
            // A command that arms nothing returns -1 and leaves a running budget in force.
            if (armed > 0)
                budget = armed;
            ++m_client_sends;
            if (!send_all(server.get(), buffer, static_cast<std::size_t>(got)))
                break;
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            // Reading no more than the budget makes the cut exact: with 20 left and 300 bytes
            // waiting, 20 are passed on.
            auto most
                = budget >= 0 ? std::min<long long>(budget, sizeof buffer) : static_cast<long long>(sizeof buffer);
            auto got = most > 0 ? ::recv(server.get(), buffer, static_cast<std::size_t>(most), 0) : 0;
            if (got <= 0 && budget != 0)
                break;
            if (got > 0 && !send_all(client.get(), buffer, static_cast<std::size_t>(got)))
                break;
            if (budget >= 0) {
                // The budget may span several reads: 5000 can be used up as 3000 and then 2000.
                budget -= got;
                if (budget <= 0) {
                    ++m_cuts;
                    if (stall)
                        hold(client.get());
                    break;
                }
            }
        }
    }
    // Closing both ends is the cut: the client sees the stream end mid-answer.
    ::shutdown(client.get(), SHUT_RDWR);
    ::shutdown(server.get(), SHUT_RDWR);
}

// Reading on is how the client's close is noticed; the server's side is left unread.
void CuttingProxy::hold(int client)
{
    char buffer[4096];
    while (!m_stopping) {
        pollfd waiting { client, POLLIN, 0 };
        if (::poll(&waiting, 1, 100) <= 0)
            continue;
        if (::recv(client, buffer, sizeof buffer, 0) <= 0)
            return;
    }
}

} // namespace qb::test
