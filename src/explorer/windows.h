#pragma once

#include "explorer/explorer_state.h"
#include "framework/application.h"
#include "framework/capabilities.h"
#include "framework/types.h"
#include "util/json.h"
#include "util/result.h"

#include <optional>
#include <string>

namespace qb::explorer {

// The title a window gets: the caller's text unchanged when it holds anything
// but Unicode white space, else "Quillbox".
std::string window_title(const std::optional<std::string>& title);

// Replaces the pending explorer request, granting the window the path it
// names; nothing empties it.
void store_pending_request(ExplorerState& state, std::optional<Json> request);

// The explorer and print windows receive their work only through the state:
// the work is stored first, then the window is built or, when it is open,
// brought forward and told by an event without payload that work waits. The
// page takes it with its take command on load and on each event.
//
// Both run on a command task (never the main thread): the window work is
// carried out on the main thread and waited for, one call at a time.

// Opens the window `config` describes (the explorer's) or brings it forward.
// An open window gets the request only when one is given, with
// "explorer-request"; a new window starts with exactly the given request.
// "WINDOW_FAILED" when the window cannot be built (the request is dropped).
Result<Json> open_explorer_window(framework::Application& app, ExplorerState& state, framework::WindowConfig config,
    const std::optional<std::string>& title, std::optional<Json> request);

// Hands a complete HTML document to the print window `config` describes,
// building it or telling the open one with "print-document"; then tells the
// caller's window "print-ready". "PRINT_FAILED" when the window cannot be
// built (this call's document is dropped, a newer one stays).
Result<Json> print_document(framework::Application& app, ExplorerState& state, const framework::CallerScope& caller,
    framework::WindowConfig config, std::string html, const std::optional<std::string>& title);

} // namespace qb::explorer
