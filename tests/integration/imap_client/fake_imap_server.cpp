/*
 * Plays the server's part of an IMAP conversation for tests. The constructor starts a thread that
 * waits for one connection, wraps it in an object on the thread's own stack and passes that to the
 * script, so the socket goes away when the script returns. Reads and writes use the socket
 * directly until start_tls has set m_tls, then go through OpenSSL. The destructor wakes a thread
 * still waiting in accept and joins it, which can take as long as the script does.
 */
#include "fake_imap_server.h"

#include "support/wait.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>

namespace qb::imap_client::testing {

namespace {

struct SslCtxFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};

// A server context with a new P-256 key and a self-signed certificate; the
// client under test skips certificate checks.
std::unique_ptr<SSL_CTX, SslCtxFree> self_signed_context()
{
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, CertificateFree> certificate(X509_new());
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate.get()), "CN", MBSTRING_ASC,
        reinterpret_cast<const unsigned char*>("fake.test"), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(certificate.get()));
    X509_set_pubkey(certificate.get(), key.get());
    X509_sign(certificate.get(), key.get(), EVP_sha256());
    std::unique_ptr<SSL_CTX, SslCtxFree> context(SSL_CTX_new(TLS_server_method()));
    // The context takes its own references to certificate and key, so both pointers may free
    // theirs on return.
    SSL_CTX_use_certificate(context.get(), certificate.get());
    SSL_CTX_use_PrivateKey(context.get(), key.get());
    return context;
}

bool readable_within_wait_limit(int fd)
{
    pollfd waiting { fd, POLLIN, 0 };
    // A hangup also makes poll return a positive count, so a closed peer counts as readable and
    // the read that follows reports the end.
    return poll(&waiting, 1, static_cast<int>(std::chrono::milliseconds(test::wait_limit).count())) > 0;
}

} // namespace

struct FakeConnection::Tls {
    std::unique_ptr<SSL_CTX, SslCtxFree> context;
    std::unique_ptr<SSL, SslFree> ssl;
};

FakeConnection::FakeConnection(UniqueFd socket)
    : m_socket(std::move(socket))
{
}

// Defined here because Tls is incomplete in the header.
FakeConnection::~FakeConnection() = default;

void FakeConnection::send(std::string_view bytes)
{
    if (m_tls) {
        SSL_write(m_tls->ssl.get(), bytes.data(), static_cast<int>(bytes.size()));
        return;
    }
    send_raw(bytes);
}

void FakeConnection::send_raw(std::string_view bytes)
{
    ::send(m_socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// Takes one byte at a time so that nothing after the LF leaves the socket, such as the start of a
// TLS handshake. The wait limit applies to each byte; running out of it drops a partial line,
// while a close returns it.
std::string FakeConnection::read_line()
{
    std::string line;
    char character = 0;
    while (line.empty() || line.back() != '\n') {
        // Bytes OpenSSL has already decrypted no longer show up in poll, so waiting for the socket
        // would stall.
        bool pending = m_tls && SSL_pending(m_tls->ssl.get()) > 0;
        if (!pending && !readable_within_wait_limit(m_socket.get()))
            return {};
        int received = m_tls ? SSL_read(m_tls->ssl.get(), &character, 1)
                             : static_cast<int>(recv(m_socket.get(), &character, 1, 0));
        if (received <= 0)
            return line;
        line += character;
    }
    return line;
}

bool FakeConnection::start_tls()
{
    m_tls = std::make_unique<Tls>();
    m_tls->context = self_signed_context();
    m_tls->ssl.reset(SSL_new(m_tls->context.get()));
    SSL_set_fd(m_tls->ssl.get(), m_socket.get());
    return SSL_accept(m_tls->ssl.get()) == 1;
}

void FakeConnection::close()
{
    // The TLS state goes before the socket it uses. Freeing it sends no close notice, so the
    // client sees a bare end of the connection.
    m_tls.reset();
    m_socket.reset();
}

FakeImapServer::FakeImapServer(Script script)
    : m_listener(test::listen_on_loopback(4))
{
    m_thread = std::thread([this, script = std::move(script)] {
        // However late a busy machine lets the client connect: a server never
        // connected to is ended by the destructor's shutdown of the listener.
        UniqueFd accepted(accept4(m_listener.fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!accepted.valid())
            return;
        FakeConnection connection(std::move(accepted));
        script(connection);
    });
}

FakeImapServer::~FakeImapServer()
{
    ::shutdown(m_listener.fd.get(), SHUT_RDWR);
    m_thread.join();
}

} // namespace qb::imap_client::testing
