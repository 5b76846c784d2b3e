#pragma once

#include "support/loopback.h"
#include "support/scratch_dir.h"
#include "util/unique_fd.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qb::oauth::testing {

// A certificate authority made once per test program with the shared test
// helper (tests/support/mail/test_ca.py); its certificate is trusted by every
// TLS context made afterwards.
struct TestPki {
    std::filesystem::path ca;
    std::filesystem::path server_cert, server_key; // localhost, 127.0.0.1, ::1
    std::filesystem::path wrong_name_cert, wrong_name_key; // another host only
};
const TestPki& test_pki();

struct FakeReply {
    std::string bytes; // written as they stand
    bool hold_open = false; // keep the connection open after the reply, until the server stops
};

// An HTTPS server on 127.0.0.1 at a free port that answers each request with
// `handler(request bytes)` and records the requests. Connections are served
// one after the other on a thread of its own; the destructor stops it.
class FakeHttpsServer {
public:
    using Handler = std::function<FakeReply(const std::string& request)>;
    enum class Certificate { loopback, wrong_name };

    explicit FakeHttpsServer(Handler handler, Certificate certificate = Certificate::loopback);
    ~FakeHttpsServer();
    FakeHttpsServer(const FakeHttpsServer&) = delete;
    FakeHttpsServer& operator=(const FakeHttpsServer&) = delete;

    std::uint16_t port() const { return m_listener.port; }
    std::vector<std::string> requests() const;

private:
    void serve();
    void serve_one(int connection);

    Handler m_handler;
    Certificate m_certificate;
    test::LoopbackListener m_listener;
    std::atomic<bool> m_stopping { false };
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

// A reply with a Content-Length and "Connection: close".
FakeReply json_reply(const std::string& body, int status = 200);

// The request target of a request ("/token").
std::string request_target(const std::string& request);
// The bytes after the empty line.
std::string request_body(const std::string& request);

} // namespace qb::oauth::testing
