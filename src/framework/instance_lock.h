#pragma once

#include "util/result.h"
#include "util/unique_fd.h"

#include <filesystem>

namespace qb::framework {

// The lock that keeps one instance per user when there is no session bus to
// ask: an advisory lock (flock) on "quillbox.lock" in `folder`, the private
// runtime folder. The file is opened without following links and
// close-on-exec, so no child keeps the lock alive. The lock lasts while the
// returned descriptor is open (the process keeps it until it ends).
// Errors: `instance_running_text` when another process holds it, else the
// cause of the failure to open or lock the file.
Result<UniqueFd> hold_instance_lock(const std::filesystem::path& folder);

inline constexpr const char* instance_running_text
    = "Quillbox is already running. Without a session bus the files cannot be handed to it; use its window.";

} // namespace qb::framework
