/*
 * Answers HTTPS requests from the tests with canned replies over real TLS. Constructing a server
 * creates the shared certificates, opens a loopback listener and starts one thread, which takes a
 * connection, does the handshake, reads a request, records it and writes what the handler
 * returned. The recorded requests are shared with the test's thread under a mutex, and an atomic
 * flag ends both the accept loop and a reply that is being held open. The free functions at the
 * end build a JSON reply and cut the target and body out of a recorded request.
 */
#include "fake_provider.h"

#include "net/tls.h"
#include "runtime/process.h"
#include "support/wait.h"

#include <openssl/ssl.h>

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <memory>

namespace qb::oauth::testing {

namespace {

struct SslCtxFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

bool readable_within(int fd, int milliseconds)
{
    // A hang-up or socket error also makes poll() return a positive count, so true means that the
    // next call will not block, not that bytes have arrived. A timeout (0) and a failed poll (-1)
    // both give false.
    pollfd waiting { fd, POLLIN, 0 };
    return poll(&waiting, 1, milliseconds) > 0;
}

TestPki make_test_pki()
{
    static test::ScratchDir folder; // lives as long as the program
    runtime::ProcessOptions options;
    options.argv = { "python3", "-c",
        fmt::format("import sys; sys.path.insert(0, '{}'); import test_ca; test_ca.make_test_pki('{}')",
            QB_SOURCE_DIR "/tests/support/mail", folder.path().string()) };
    auto made = runtime::run_capture(options, test::wait_limit);
    EXPECT_TRUE(made && made->status.success()) << (made ? made->err : made.error().message);
    TestPki pki { folder / "ca.pem", folder / "server.pem", folder / "server.key", folder / "wrong-name.pem",
        folder / "wrong-name.key" };
    net::test_only_add_trust_anchor(pki.ca);
    return pki;
}

// Reads the request head, then as many body bytes as Content-Length says.
std::string read_request(SSL* ssl)
{
    std::string request;
    char buffer[4096];
    // npos means that the end of the head has not been seen; afterwards this is the size of the
    // whole request.
    std::size_t wanted = std::string::npos;
    while (wanted == std::string::npos || request.size() < wanted) {
        int received = SSL_read(ssl, buffer, sizeof buffer);
        if (received <= 0)
            break;
        request.append(buffer, static_cast<std::size_t>(received));
        auto head_end = request.find("\r\n\r\n");
        if (head_end == std::string::npos || wanted != std::string::npos)
            continue;
        std::size_t length = 0;
        // The 16 below is the length of "Content-Length: ". With the blank line found at 96 and a
        // length of 40, wanted becomes 96 + 4 + 40 = 140. Without the field the request ends with
        // its head, as a GET does.
        auto field = request.find("Content-Length: ");
        if (field != std::string::npos && field < head_end)
            length = std::stoul(request.substr(field + 16));
        wanted = head_end + 4 + length;
    }
    return request;
}

} // namespace

const TestPki& test_pki()
{
    static const TestPki pki = make_test_pki();
    return pki;
}

FakeHttpsServer::FakeHttpsServer(Handler handler, Certificate certificate)
    : m_handler(std::move(handler))
    , m_certificate(certificate)
{
    // Done before the thread starts, so the CA is already trusted when a client first connects.
    test_pki();
    m_listener = test::listen_on_loopback(16);
    m_thread = std::thread([this] { serve(); });
}

FakeHttpsServer::~FakeHttpsServer()
{
    // The flag has to be set before join(), or serve() would never leave its loop. A connection
    // being served is finished first.
    m_stopping = true;
    m_thread.join();
}

std::vector<std::string> FakeHttpsServer::requests() const
{
    std::scoped_lock lock(m_mutex);
    return m_requests;
}

void FakeHttpsServer::serve()
{
    while (!m_stopping) {
        // The short wait lets the loop look at m_stopping about every 50 ms; a blocking accept
        // would hold up the destructor until another client came.
        if (!readable_within(m_listener.fd.get(), 50))
            continue;
        UniqueFd connection(accept4(m_listener.fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.valid())
            serve_one(connection.get());
    }
}

void FakeHttpsServer::serve_one(int connection)
{
    const TestPki& pki = test_pki();
    bool loopback = m_certificate == Certificate::loopback;
    std::unique_ptr<SSL_CTX, SslCtxFree> context(SSL_CTX_new(TLS_server_method()));
    SSL_CTX_use_certificate_chain_file(context.get(), (loopback ? pki.server_cert : pki.wrong_name_cert).c_str());
    SSL_CTX_use_PrivateKey_file(
        context.get(), (loopback ? pki.server_key : pki.wrong_name_key).c_str(), SSL_FILETYPE_PEM);
    std::unique_ptr<SSL, SslFree> ssl(SSL_new(context.get()));
    SSL_set_fd(ssl.get(), connection);
    // A client that connects and sends nothing would block SSL_accept, and with it the
    // destructor's join. A failed handshake returns here, so it leaves no entry in the recorded
    // requests.
    if (!readable_within(connection, static_cast<int>(std::chrono::milliseconds(test::wait_limit).count()))
        || SSL_accept(ssl.get()) != 1)
        return;
    std::string request = read_request(ssl.get());
    {
        // Recorded before the reply is written, so a test that has its reply also finds the
        // request in requests(). The lock ends before the handler runs.
        std::scoped_lock lock(m_mutex);
        m_requests.push_back(request);
    }
    FakeReply reply = m_handler(request);
    if (!reply.bytes.empty())
        SSL_write(ssl.get(), reply.bytes.data(), static_cast<int>(reply.bytes.size()));
    while (reply.hold_open && !m_stopping)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Tells the client that the stream has ended, which is the only end mark for replies without a
    // length.
    SSL_shutdown(ssl.get());
}

FakeReply json_reply(const std::string& body, int status)
{
    return { fmt::format("HTTP/1.1 {} X\r\nContent-Type: application/json\r\nContent-Length: {}\r\nConnection: "
                         "close\r\n\r\n{}",
        status, body.size(), body) };
}

std::string request_target(const std::string& request)
{
    // "POST /token HTTP/1.1" gives start 5 and the next space at 11, hence "/token". Text without
    // a space comes back whole, because npos + 1 wraps to 0.
    auto start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
}

std::string request_body(const std::string& request)
{
    auto head_end = request.find("\r\n\r\n");
    return head_end == std::string::npos ? std::string() : request.substr(head_end + 4);
}

} // namespace qb::oauth::testing
