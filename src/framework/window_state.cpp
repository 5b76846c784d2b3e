#include "framework/window_state.h"

#include "util/file_io.h"

#include <algorithm>
#include <system_error>

namespace qb::framework {

namespace {

// A state file is a few hundred bytes; anything much larger is not ours.
constexpr std::uint64_t max_state_file_bytes = 64 * 1024;

std::optional<int> optional_int(const Json& value, const char* key)
{
    auto found = value.find(key);
    if (found == value.end() || !found->is_number_integer())
        return std::nullopt;
    auto number = found->get<std::int64_t>();
    if (number < INT32_MIN || number > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(number);
}

bool flag(const Json& value, const char* key, bool fallback)
{
    auto found = value.find(key);
    return found != value.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

int clamp_extent(int extent, int configured, int minimum, int maximum)
{
    if (extent <= 0)
        extent = configured;
    if (maximum > 0)
        extent = std::min(extent, maximum);
    return std::max(extent, minimum);
}

} // namespace

Json window_state_to_json(const WindowState& state)
{
    return Json {
        { "width", state.width },
        { "height", state.height },
        { "x", state.x ? Json(*state.x) : Json(nullptr) },
        { "y", state.y ? Json(*state.y) : Json(nullptr) },
        { "maximized", state.maximized },
        { "fullscreen", state.fullscreen },
        { "visible", state.visible },
        { "decorated", state.decorated },
    };
}

Result<WindowState> read_window_state(const Json& value)
{
    if (!value.is_object())
        return Error("window state: not a JSON object");
    WindowState state;
    auto width = optional_int(value, "width");
    auto height = optional_int(value, "height");
    if (!width || !height)
        return Error("window state: missing or invalid size");
    state.width = *width;
    state.height = *height;
    state.x = optional_int(value, "x");
    state.y = optional_int(value, "y");
    if (!state.x || !state.y)
        state.x = state.y = std::nullopt;
    state.maximized = flag(value, "maximized", false);
    state.fullscreen = flag(value, "fullscreen", false);
    state.visible = flag(value, "visible", true);
    state.decorated = flag(value, "decorated", true);
    return state;
}

WindowState clamp_window_state(WindowState state, const WindowConfig& config)
{
    state.width = clamp_extent(state.width, config.width, config.min_width, config.max_width);
    state.height = clamp_extent(state.height, config.height, config.min_height, config.max_height);
    return state;
}

std::filesystem::path window_state_file(const std::filesystem::path& folder, std::string_view label)
{
    return folder / ("window-state-" + std::string(label) + ".json");
}

std::optional<WindowState> load_window_state(const std::filesystem::path& folder, const WindowConfig& config)
{
    auto text = read_file(window_state_file(folder, config.label), max_state_file_bytes);
    if (!text.ok())
        return std::nullopt;
    auto json = parse_json(*text);
    if (!json.ok())
        return std::nullopt;
    auto state = read_window_state(*json);
    if (!state.ok())
        return std::nullopt;
    return clamp_window_state(*state, config);
}

Result<void> save_window_state(const std::filesystem::path& folder, std::string_view label, const WindowState& state)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return Error("cannot create " + folder.string() + ": " + error.message());
    return write_file_atomic(window_state_file(folder, label), to_json_text(window_state_to_json(state)));
}

} // namespace qb::framework
