/*
 * Checks how a window's saved size, position and flags are stored and restored. A state is written
 * to a file per window in a folder, and what loading returns is clamped to the limits of that
 * window's configuration. A file that is missing or malformed gives no state at all, while absent
 * optional fields take defaults.
 */
#include "framework/window_state.h"

#include "support/scratch_dir.h"

#include <gtest/gtest.h>

namespace qb::framework {
namespace {

WindowConfig main_window()
{
    // Configured size 900 by 640, minimum 760 by 540, maximum 1200 by 900.
    return { "main", "index.html", "Quillbox", 900, 640, 760, 540, 1200, 900 };
}

TEST(WindowState, ClampsTheSizeIntoTheWindowsLimits)
{
    struct Case {
        const char* name;
        int width, height;
        int expected_width, expected_height;
    };
    // Width and height are clamped separately. Zero or less is no usable size and gives the
    // configured one, so -5 becomes 640 and not the minimum 540.
    const Case cases[] = {
        { "inside", 1000, 700, 1000, 700 },
        { "too small", 100, 100, 760, 540 },
        { "too large", 5000, 4000, 1200, 900 },
        { "not positive", 0, -5, 900, 640 },
        { "at the limits", 760, 900, 760, 900 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowState state;
        state.width = c.width;
        state.height = c.height;
        auto clamped = clamp_window_state(state, main_window());
        EXPECT_EQ(clamped.width, c.expected_width);
        EXPECT_EQ(clamped.height, c.expected_height);
    }
}

TEST(WindowState, AWindowWithoutMaximumKeepsLargeSizes)
{
    WindowConfig print { "print", "print.html", "Quillbox", 900, 700 };
    WindowState state;
    state.width = 3000;
    state.height = 2000;
    auto clamped = clamp_window_state(state, print);
    EXPECT_EQ(clamped.width, 3000);
    EXPECT_EQ(clamped.height, 2000);
}

TEST(WindowState, SavedStateComesBackClamped)
{
    test::ScratchDir dir;
    // Only the width is out of range, so 5000 comes back as 1200 and all else must survive
    // unchanged.
    WindowState state { 5000, 700, 10, 20, true, false, true, false };
    ASSERT_TRUE(save_window_state(dir.path(), "main", state).ok());
    auto loaded = load_window_state(dir.path(), main_window());
    ASSERT_TRUE(loaded);
    WindowState expected = state;
    expected.width = 1200;
    EXPECT_EQ(*loaded, expected);
}

TEST(WindowState, UnreadableFilesMeanTheConfiguredSize)
{
    struct Case {
        const char* name;
        const char* text;
    };
    // A number too big for int is refused outright, whereas a merely large one such as 5000 is
    // clamped.
    const Case cases[] = {
        { "not JSON", "{width" },
        { "not an object", "[1,2]" },
        { "missing height", R"({"width":900})" },
        { "size as text", R"({"width":"900","height":640})" },
        { "size beyond int", R"({"width":99999999999,"height":640})" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchDir dir;
        test::write_text(window_state_file(dir.path(), "main"), c.text);
        EXPECT_FALSE(load_window_state(dir.path(), main_window()));
    }
    test::ScratchDir empty;
    EXPECT_FALSE(load_window_state(empty.path(), main_window()));
}

TEST(WindowState, MissingOptionalFieldsTakeTheirDefaults)
{
    auto state = read_window_state(parse_json(R"({"width":900,"height":640,"x":5})").value());
    ASSERT_TRUE(state.ok());
    EXPECT_FALSE(state->x); // a position needs both coordinates
    EXPECT_FALSE(state->maximized);
    EXPECT_TRUE(state->visible);
    EXPECT_TRUE(state->decorated);
}

} // namespace
} // namespace qb::framework
