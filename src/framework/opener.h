#pragma once

#include "runtime/process.h"
#include "util/result.h"

#include <string>

namespace qb::framework {

// Opens a URL or a path with the user's default application: `xdg-open`,
// found through PATH and started without a shell (tests put a recording fake
// first on PATH). Returns xdg-open's exit status, or the start failure. It
// waits for xdg-open itself, which hands the target over and returns; it never
// waits for the application that shows it.
Result<runtime::ExitStatus> open_with_default(const std::string& target);

// The same, with a failure status turned into an error that names the
// command and its status ("xdg-open exited with status 4").
Result<void> open_with_default_checked(const std::string& target);

} // namespace qb::framework
