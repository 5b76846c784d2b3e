#pragma once

#include "net/byte_stream.h"
#include "util/result.h"
#include "util/unique_fd.h"

#include <filesystem>
#include <memory>
#include <string_view>

namespace qb::net {

// Keeps OpenSSL's global state until the process is gone. By default OpenSSL
// frees it at exit, while threads the exit does not wait for (a check blocked
// on a slow server) may still be inside a TLS call. Call first thing in main.
void keep_tls_state_through_exit();

enum class CertificateCheck {
    verify, // chain against the system trust store, and the host name
    skip, // neither chain nor host name: an explicit choice of the user
};

// TLS client settings: TLS 1.2 or newer, the system's trust store, no client
// certificate. Movable; shared by any number of handshakes.
class TlsContext {
public:
    static Result<TlsContext> create(CertificateCheck check);

    TlsContext(TlsContext&&) noexcept;
    TlsContext& operator=(TlsContext&&) noexcept;
    ~TlsContext();

    CertificateCheck check() const { return m_check; }

private:
    friend class TlsStream;
    struct Impl;
    TlsContext(std::unique_ptr<Impl> impl, CertificateCheck check);

    std::unique_ptr<Impl> m_impl;
    CertificateCheck m_check;
};

// A TLS client stream over a connected socket. The socket is written with
// MSG_NOSIGNAL, so a closed peer never raises SIGPIPE.
class TlsStream final : public ByteStream {
public:
    // Runs the handshake on `socket` with `server_name` as SNI and, unless the
    // context skips checks, as the name the certificate must carry (an IP
    // literal is checked against the certificate's IP addresses). The error is
    // the TLS library's text, or the socket's for an I/O failure.
    static Result<std::unique_ptr<TlsStream>, StreamError> handshake(
        UniqueFd socket, const TlsContext& context, std::string_view server_name);

    ~TlsStream() override;

    Result<std::size_t, StreamError> read_some(std::span<char> buffer) override;
    Result<void, StreamError> write_all(std::string_view bytes) override;

private:
    struct Impl;
    explicit TlsStream(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> m_impl;
};

#ifdef QB_TEST_BUILD
// Test builds only: trust the certificates of a PEM file in every context
// created afterwards, besides the system's store (test servers use their own
// certificate authority).
void test_only_add_trust_anchor(const std::filesystem::path& pem_file);
#endif

} // namespace qb::net
