/*
 * Checks the script placed in a page to give it its label and token, and the form of new window
 * tokens.
 */
#include "framework/gtk/web_window.h"

#include <gtest/gtest.h>

namespace qb::framework::gtk {
namespace {

TEST(BridgeScript, BootValuesAreOneJsonLiteralBeforeTheBridge)
{
    // JSON escapes the quote and U+2028, so the label stays inside its string.
    auto script = bridge_script_for("BRIDGE();", "ma\"in\u2028x", "t0k");
    EXPECT_EQ(script,
        "window.__QUILLBOX_BOOT__ = {\"label\":\"ma\\\"in\\u2028x\",\"token\":\"t0k\"};\n"
        "BRIDGE();");
}

TEST(BridgeScript, TokensAreLongRandomHex)
{
    auto first = new_window_token();
    auto second = new_window_token();
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(first, second);
}

} // namespace
} // namespace qb::framework::gtk
