#pragma once

#include "framework/types.h"
#include "util/json.h"
#include "util/result.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace qb::framework {

// What is remembered of a window between runs, one JSON file per label.
struct WindowState {
    int width = 0; // inner size in logical pixels
    int height = 0;
    std::optional<int> x; // absent where the platform cannot tell (Wayland)
    std::optional<int> y;
    bool maximized = false;
    bool fullscreen = false;
    bool visible = true;
    bool decorated = true;

    bool operator==(const WindowState&) const = default;
};

Json window_state_to_json(const WindowState& state);
// Refuses a record without a size or with a mistyped field; absent fields
// take their defaults.
Result<WindowState> read_window_state(const Json& value);

// The state with its size brought inside the window's limits (a limit of 0
// is none); a size that is not positive becomes the configured one.
WindowState clamp_window_state(WindowState state, const WindowConfig& config);

std::filesystem::path window_state_file(const std::filesystem::path& folder, std::string_view label);
// The stored state of `label`, clamped; nothing when there is none or it
// cannot be read (the window then opens with its configured size).
std::optional<WindowState> load_window_state(const std::filesystem::path& folder, const WindowConfig& config);
Result<void> save_window_state(const std::filesystem::path& folder, std::string_view label, const WindowState& state);

} // namespace qb::framework
