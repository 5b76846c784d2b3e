#pragma once

#include "runtime/join_handle.h"
#include "util/json.h"
#include "util/result.h"

#include <fmt/format.h>

#include <utility>

namespace qb::keychain::detail {

// Runs a command's body on the blocking pool (key derivation, file and
// key-store work) and waits for it; a body that ends by an exception becomes
// "Thread error: {}".
template <class F>
Result<Json> run_command_body(F&& body)
{
    auto outcome = runtime::run_blocking(std::forward<F>(body));
    if (!outcome.ok())
        return Error(fmt::format("Thread error: {}", outcome.error().message));
    return std::move(*outcome);
}

} // namespace qb::keychain::detail
