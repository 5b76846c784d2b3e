#pragma once

#include "util/result.h"
#include "util/unique_fd.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qb::oauth {

// The loopback listener that receives the browser's redirect after sign-in.
struct RedirectListener {
    UniqueFd socket;
    std::uint16_t port = 0;
};

// A listener on 127.0.0.1 at a port the system chooses, or "Failed to bind
// localhost: …".
Result<RedirectListener> bind_loopback();

// The parameters of the redirect that matter, exactly as they stand in the
// query (not percent-decoded); a later occurrence replaces an earlier one.
struct RedirectQuery {
    std::optional<std::string> code;
    std::optional<std::string> state;
    std::optional<std::string> error;
};

// The query of the request line at the start of `request`; empty parameters
// when there is no line, target or "?".
RedirectQuery parse_redirect_request(std::string_view request);

struct RedirectLimits {
    std::chrono::milliseconds wait_for_browser { 90'000 };
    std::chrono::milliseconds poll_interval { 100 };
    std::chrono::milliseconds read_timeout { 5'000 };
};

// Serves exactly one browser request: the first accepted connection is read
// once (4096 bytes at most), answered with the result page in `locale`, then
// checked. The page is chosen before the state check, so a code with a wrong
// state shows success while the sign-in fails with the state-mismatch text.
// Yields the authorization code.
Result<std::string> wait_for_redirect(const RedirectListener& listener, std::string_view expected_state,
    std::string_view locale, RedirectLimits limits = {});

// "No authorization code received." for an absent code.
Result<std::string> missing_code_error(std::optional<std::string> code);

} // namespace qb::oauth
