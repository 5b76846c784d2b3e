#pragma once

#include "framework/capabilities.h"
#include "util/guarded.h"
#include "util/json.h"
#include "util/result.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::explorer {

struct PendingPrintDocument {
    std::uint64_t id = 0;
    std::string html;
    std::string title;
};

// State shared by the explorer and print windows; created once at start and
// alive until the process ends.
struct ExplorerState {
    Guarded<std::optional<Json>> pending_request;
    // Canonical paths the explorer may read below; the list only grows.
    Guarded<std::vector<std::string>> allowed_roots;
    Guarded<std::optional<PendingPrintDocument>> pending_print;
    std::atomic<std::uint64_t> next_print_id = 0;
    std::mutex print_window_lock;
    std::mutex explorer_window_lock;
};

// The hand-over queues, named in the windows' capabilities.
inline constexpr std::string_view explorer_request_queue = "explorer-request";
inline constexpr std::string_view print_document_queue = "print-document";

// Adds the canonical form of `path` to the allowed roots; a path that cannot
// be canonicalised is ignored.
void explorer_allow_path(ExplorerState& state, const std::string& path);

// Grants the one file or folder an explorer request names (its "path", when
// that is an absolute path), so that the window can read, unpack and recover
// exactly what it was asked to open. Only the main window hands requests over.
void explorer_allow_requested_path(ExplorerState& state, const Json& request);

// Hand-over commands, run on the main thread: "NOT_ALLOWED" unless the
// caller's window takes items of that queue.
Result<Json> explorer_take_request(ExplorerState& state, const framework::CallerScope& caller);
Result<Json> print_take_document(ExplorerState& state, const framework::CallerScope& caller);

} // namespace qb::explorer
