#include "net/tls.h"

#include "net/socket_stream.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace qb::net {

void keep_tls_state_through_exit()
{
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

namespace {

// What one receive may bring in: many records of a large FETCH at once.
constexpr std::size_t tls_read_buffer = 256 * 1024;

struct SslCtxFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

#ifdef QB_TEST_BUILD
std::mutex s_anchor_mutex;
std::vector<std::string> s_extra_anchors;

bool add_test_anchors(SSL_CTX* context)
{
    std::scoped_lock lock(s_anchor_mutex);
    for (const auto& file : s_extra_anchors) {
        if (SSL_CTX_load_verify_locations(context, file.c_str(), nullptr) != 1)
            return false;
    }
    return true;
}
#else
bool add_test_anchors(SSL_CTX*)
{
    return true;
}
#endif

// The most recent error of OpenSSL's queue as text, e.g.
// "error:0A00010B:SSL routines::wrong version number"; the queue is cleared.
std::string openssl_error_text(std::string_view fallback)
{
    unsigned long code = 0;
    while (unsigned long next = ERR_get_error())
        code = next;
    if (code == 0)
        return std::string(fallback);
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// The socket BIO of OpenSSL writes with write(2), which raises SIGPIPE on a
// closed connection; this one uses send(2) with MSG_NOSIGNAL. It keeps the
// errno of its last failure, because OpenSSL calls in between may change
// errno before the caller looks.
struct SocketBioState {
    int fd = -1;
    int last_errno = 0;
    bool end_of_stream = false; // OpenSSL asks through BIO_CTRL_EOF to tell EOF from an error
};

SocketBioState& state_of(BIO* bio)
{
    return *static_cast<SocketBioState*>(BIO_get_data(bio));
}

int socket_bio_write(BIO* bio, const char* data, int length)
{
    auto& state = state_of(bio);
    ssize_t sent;
    do {
        sent = send(state.fd, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        state.last_errno = errno;
        return -1;
    }
    return static_cast<int>(sent);
}

int socket_bio_read(BIO* bio, char* data, int length)
{
    auto& state = state_of(bio);
    ssize_t received;
    do {
        received = recv(state.fd, data, static_cast<std::size_t>(length), 0);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        state.last_errno = errno;
        return -1;
    }
    state.end_of_stream = received == 0;
    return static_cast<int>(received);
}

long socket_bio_ctrl(BIO* bio, int command, long, void*)
{
    switch (command) {
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_CTRL_EOF:
        return state_of(bio).end_of_stream ? 1 : 0;
    default:
        return 0;
    }
}

int socket_bio_create(BIO* bio)
{
    BIO_set_init(bio, 1);
    return 1;
}

const BIO_METHOD* socket_bio_method()
{
    static BIO_METHOD* method = [] {
        BIO_METHOD* created = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "qb socket");
        if (created) {
            BIO_meth_set_write(created, socket_bio_write);
            BIO_meth_set_read(created, socket_bio_read);
            BIO_meth_set_ctrl(created, socket_bio_ctrl);
            BIO_meth_set_create(created, socket_bio_create);
        }
        return created;
    }();
    return method;
}

bool is_ip_literal(const std::string& host)
{
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

} // namespace

struct TlsContext::Impl {
    std::unique_ptr<SSL_CTX, SslCtxFree> context;
};

TlsContext::TlsContext(std::unique_ptr<Impl> impl, CertificateCheck check)
    : m_impl(std::move(impl))
    , m_check(check)
{
}
TlsContext::TlsContext(TlsContext&&) noexcept = default;
TlsContext& TlsContext::operator=(TlsContext&&) noexcept = default;
TlsContext::~TlsContext() = default;

Result<TlsContext> TlsContext::create(CertificateCheck check)
{
    std::unique_ptr<SSL_CTX, SslCtxFree> context(SSL_CTX_new(TLS_client_method()));
    if (!context)
        return Error(openssl_error_text("could not create the TLS context"));
    bool configured = SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) == 1
        && SSL_CTX_set_default_verify_paths(context.get()) == 1 && add_test_anchors(context.get());
    if (!configured)
        return Error(openssl_error_text("could not configure the TLS context"));
    // A peer that closes without close_notify ends the stream like a clean
    // close; the IMAP framing notices a truncated answer by itself.
    SSL_CTX_set_options(context.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_verify(context.get(), check == CertificateCheck::verify ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
    return TlsContext(std::make_unique<Impl>(Impl { std::move(context) }), check);
}

struct TlsStream::Impl {
    CertificateCheck check = CertificateCheck::verify;
    UniqueFd socket;
    SocketBioState bio_state;
    std::unique_ptr<SSL, SslFree> ssl;

    // Text for a failed SSL call, by OpenSSL's classification.
    StreamError failure(int result)
    {
        int reason = SSL_get_error(ssl.get(), result);
        if (reason == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
            std::string text = bio_state.last_errno != 0 ? socket_error_text(bio_state.last_errno)
                                                         : std::string("connection closed during TLS");
            return { StreamErrorKind::io, text };
        }
        // Without checks OpenSSL still records why the chain would fail;
        // that is no reason for a failure then.
        long verify = SSL_get_verify_result(ssl.get());
        if (check == CertificateCheck::verify && verify != X509_V_OK) {
            ERR_clear_error();
            return { StreamErrorKind::tls,
                std::string("certificate verify failed: ") + X509_verify_cert_error_string(verify) };
        }
        return { StreamErrorKind::tls, openssl_error_text("TLS error " + std::to_string(reason)) };
    }
};

TlsStream::TlsStream(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}
TlsStream::~TlsStream() = default;

Result<std::unique_ptr<TlsStream>, StreamError> TlsStream::handshake(
    UniqueFd socket, const TlsContext& context, std::string_view server_name)
{
    auto impl = std::make_unique<Impl>();
    impl->check = context.check();
    impl->socket = std::move(socket);
    impl->bio_state.fd = impl->socket.get();
    impl->ssl.reset(SSL_new(context.m_impl->context.get()));
    BIO* bio = socket_bio_method() ? BIO_new(socket_bio_method()) : nullptr;
    if (!impl->ssl || !bio) {
        BIO_free(bio);
        return StreamError { StreamErrorKind::tls, openssl_error_text("could not create the TLS session") };
    }
    BIO_set_data(bio, &impl->bio_state);
    SSL_set_bio(impl->ssl.get(), bio, bio);
    // One receive takes whatever the socket holds, instead of one for each
    // record's header and one for its body. Reads block (SO_RCVTIMEO) and
    // are never preceded by a poll of the socket, so no wait can miss bytes
    // that OpenSSL already holds.
    SSL_set_read_ahead(impl->ssl.get(), 1);
    SSL_set_default_read_buffer_len(impl->ssl.get(), tls_read_buffer);

    std::string host(server_name);
    bool ip_literal = is_ip_literal(host);
    bool named = true;
    // RFC 6066 section 3: an IP literal is not a server name.
    if (!ip_literal)
        named = SSL_set_tlsext_host_name(impl->ssl.get(), host.c_str()) == 1;
    if (named && context.check() == CertificateCheck::verify) {
        named = ip_literal ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(impl->ssl.get()), host.c_str()) == 1
                           : SSL_set1_host(impl->ssl.get(), host.c_str()) == 1;
    }
    if (!named)
        return StreamError { StreamErrorKind::tls, openssl_error_text("invalid server name") };

    int result = SSL_connect(impl->ssl.get());
    if (result != 1)
        return impl->failure(result);
    return std::unique_ptr<TlsStream>(new TlsStream(std::move(impl)));
}

Result<std::size_t, StreamError> TlsStream::read_some(std::span<char> buffer)
{
    m_impl->bio_state.last_errno = 0;
    std::size_t received = 0;
    int result = SSL_read_ex(m_impl->ssl.get(), buffer.data(), buffer.size(), &received);
    if (result == 1)
        return received;
    if (SSL_get_error(m_impl->ssl.get(), result) == SSL_ERROR_ZERO_RETURN)
        return std::size_t { 0 };
    return m_impl->failure(result);
}

Result<void, StreamError> TlsStream::write_all(std::string_view bytes)
{
    while (!bytes.empty()) {
        m_impl->bio_state.last_errno = 0;
        std::size_t written = 0;
        int result = SSL_write_ex(m_impl->ssl.get(), bytes.data(), bytes.size(), &written);
        if (result != 1)
            return m_impl->failure(result);
        bytes.remove_prefix(written);
    }
    return {};
}

#ifdef QB_TEST_BUILD
void test_only_add_trust_anchor(const std::filesystem::path& pem_file)
{
    std::scoped_lock lock(s_anchor_mutex);
    s_extra_anchors.push_back(pem_file.string());
}
#endif

} // namespace qb::net
