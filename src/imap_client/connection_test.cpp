/*
 * Logs in to an account once on the blocking pool and turns the outcome into JSON. Both commands
 * take the same path, so a source and a destination are tested alike. A connection error travels
 * inside a normal answer, while a failure of the task itself becomes an Error.
 */
#include "imap_client/connection_test.h"

#include "imap_client/imap_connect.h"
#include "runtime/join_handle.h"

namespace qb::imap_client {

namespace {

Result<Json> run_connection_test(const AccountConfig& account)
{
    // The account is captured by copy, so the task does not depend on the caller's reference.
    auto outcome = runtime::run_blocking([account] { return probe_connection(account); });
    if (!outcome)
        return Error("Test thread failed: " + outcome.error().message);
    Json answer = Json::object();
    answer["ok"] = outcome->ok;
    answer["message"] = outcome->message;
    return answer;
}

} // namespace

ProbeOutcome probe_connection(const AccountConfig& account)
{
    auto session = imap_connect(account);
    if (!session)
        return { session.error().message, false };
    // Only reported by imap_logout; the login itself succeeded.
    (void)imap_logout(*session);
    return { "Connection successful.", true };
}

Result<Json> test_source_connection(const AccountConfig& account)
{
    return run_connection_test(account);
}

Result<Json> test_destination_connection(const AccountConfig& account)
{
    return run_connection_test(account);
}

} // namespace qb::imap_client
