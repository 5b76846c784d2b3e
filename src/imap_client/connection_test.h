#pragma once

#include "imap_client/account_config.h"
#include "util/json.h"
#include "util/result.h"

#include <string>

namespace qb::imap_client {

struct ProbeOutcome {
    std::string message; // "Connection successful." or the connection's error text
    bool ok = false;
};

// Connects, logs in and logs out (a failed LOGOUT still counts as success).
// Blocking.
ProbeOutcome probe_connection(const AccountConfig& account);

// The commands of the same name: the probe on the blocking pool, answered as
// {"ok":…,"message":…}. An unreachable account is an answer with ok false;
// only a failed task is an error ("Test thread failed: …").
Result<Json> test_source_connection(const AccountConfig& account);
Result<Json> test_destination_connection(const AccountConfig& account);

} // namespace qb::imap_client
