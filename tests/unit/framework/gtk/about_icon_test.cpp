#include "framework/gtk/menu_bar.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace qb::framework::gtk {
namespace {

std::vector<std::uint8_t> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// The program's own icon decodes at the size the About panel shows; an icon
// that does not decode is refused before any menu is built.
TEST(AboutIcon, DecodesOrIsRefused)
{
    AboutInfo about;
    about.icon_png = read_bytes(std::string(QB_SOURCE_DIR) + "/packaging/icons/quillbox.png");
    auto size = check_about_icon(about);
    ASSERT_TRUE(size.ok()) << size.error().message;
    EXPECT_EQ(*size, (std::pair { 256, 256 }));

    about.icon_png = { 'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g' };
    auto refused = check_about_icon(about);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "the About icon is not a readable PNG image");
    about.icon_png.clear();
    EXPECT_TRUE(check_about_icon(about).ok());
}

} // namespace
} // namespace qb::framework::gtk
