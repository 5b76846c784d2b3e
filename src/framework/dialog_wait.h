#pragma once

#include "framework/backend.h"
#include "framework/dialogs.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::framework {

// For commands on worker threads (never the main thread): shows the dialog on
// the main thread and waits for the user's answer. Nothing when the user
// cancelled, when the loop has ended or the backend has no dialogs.
std::optional<std::vector<std::string>> wait_for_open_dialog(
    Backend& backend, std::string_view label, OpenDialog dialog);
std::optional<std::string> wait_for_save_dialog(Backend& backend, std::string_view label, SaveDialog dialog);
bool wait_for_message_dialog(Backend& backend, std::string_view label, MessageDialog dialog);

} // namespace qb::framework
