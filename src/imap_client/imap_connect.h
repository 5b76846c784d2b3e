#pragma once

#include "imap_client/account_config.h"
#include "imap_client/imap_session.h"
#include "net/cancellation.h"
#include "util/result.h"

#include <chrono>

namespace qb::imap_client {

// How long a connection may wait on the network.
struct ConnectLimits {
    std::chrono::milliseconds connect_timeout { 20'000 }; // for each resolved address
    std::chrono::milliseconds io_timeout { 60'000 }; // every read and write, for the session's life
    // Its cancel ends the connect and every later read and write at once.
    net::Cancellation cancellation;
};

// Opens an authenticated session for `account`: TLS from the first byte
// ("SSL/TLS"), a plain connection upgraded with STARTTLS ("STARTTLS"), or
// plain (anything else); the greeting, the ID exchange where the server
// expects it, then LOGIN or AUTHENTICATE XOAUTH2. Every failure is one text
// naming the step ("connection refused: …", "authentication failed: …").
// Blocks for up to the limits; never call it on the main thread.
Result<ImapSession> imap_connect(const AccountConfig& account, const ConnectLimits& limits = {});

} // namespace qb::imap_client
