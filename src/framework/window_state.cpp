/*
 * Keeps a window's size, position and flags in a JSON file per label. Loading reads, parses,
 * checks the fields and clamps the size, and gives nothing at the first step that fails; saving
 * creates the folder and then writes the file. One field table serves both directions, so renaming
 * a field there also changes which stored files can still be read.
 */
#include "framework/window_state.h"

#include "util/file_io.h"
#include "util/record.h"

#include <algorithm>
#include <system_error>

namespace qb::framework {

namespace {

// A state file is a few hundred bytes; anything much larger is not ours.
constexpr std::uint64_t max_state_file_bytes = 64 * 1024;

using record::field;
using record::Presence;

// Only width and height are required; a field marked as defaulted may be missing from the record.
constexpr record::Table window_state_fields { "WindowState", {}, field("width", &WindowState::width),
    field("height", &WindowState::height), field("x", &WindowState::x, Presence::defaulted),
    field("y", &WindowState::y, Presence::defaulted), field("maximized", &WindowState::maximized, Presence::defaulted),
    field("fullscreen", &WindowState::fullscreen, Presence::defaulted),
    field("visible", &WindowState::visible, Presence::defaulted),
    field("decorated", &WindowState::decorated, Presence::defaulted) };

// The order matters: the fallback comes first so that it is limited too, and the minimum last so
// that it wins over a smaller maximum. A stored 0 with 800 configured, a maximum of 700 and a
// minimum of 300 gives 700.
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
    return window_state_fields.write(state);
}

Result<WindowState> read_window_state(const Json& value)
{
    auto state = QB_TRY(window_state_fields.read(value));
    // A position needs both coordinates.
    if (!state.x || !state.y)
        state.x = state.y = std::nullopt;
    return state;
}

WindowState clamp_window_state(WindowState state, const WindowConfig& config)
{
    state.width = clamp_extent(state.width, config.width, config.min_width, config.max_width);
    state.height = clamp_extent(state.height, config.height, config.min_height, config.max_height);
    return state;
}

// Saving and loading both take the name from here; the label "main" gives
// "window-state-main.json".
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
    // An existing folder is no error, so this can run before every save.
    std::filesystem::create_directories(folder, error);
    if (error)
        return Error("cannot create " + folder.string() + ": " + error.message());
    return write_file_atomic(window_state_file(folder, label), to_json_text(window_state_to_json(state)));
}

} // namespace qb::framework
