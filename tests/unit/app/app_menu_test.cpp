#include "app/app_menu.h"

#include <gtest/gtest.h>

#include <map>

using namespace qb::app;

namespace {

EnvironmentLookup environment(std::map<std::string, std::string> values)
{
    return [values = std::move(values)](const char* name) -> std::optional<std::string> {
        auto found = values.find(name);
        if (found == values.end())
            return std::nullopt;
        return found->second;
    };
}

} // namespace

TEST(MenuLanguage, FirstListedLanguage)
{
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        { "(\n    \"de-DE\",\n    \"en-US\"\n)", "de" },
        { "(\n    \"zh-Hans-CN\"\n)", "zh" },
        { "de:en", "de" },
        { "ä", "ä" }, // two bytes are enough; one character is all there is
        { "\"1x\",\n\"fr\"", "fr" },
        { "(\n)", std::nullopt },
        { "ÄB-x", "äb" },
    };
    for (const auto& [list, expected] : cases)
        EXPECT_EQ(first_listed_language(list), expected) << list;
}

TEST(MenuLanguage, ReadsTheEnvironment)
{
    const std::pair<std::map<std::string, std::string>, const char*> cases[] = {
        { { { "LANG", "fr_FR.UTF-8" } }, "fr" },
        { { { "LC_ALL", "es_ES.UTF-8" } }, "es" },
        { { { "LANGUAGE", "de:en" }, { "LANG", "fr_FR.UTF-8" } }, "de" },
        { { { "LANG", "DE_de" } }, "de" },
        { { { "LANG", "C" } }, "en" },
        { { { "LANG", "C.UTF-8" } }, "c." },
        { { { "LC_MESSAGES", "1234" }, { "LANG", "tr_TR" } }, "tr" },
        { {}, "en" },
    };
    for (const auto& [values, expected] : cases)
        EXPECT_EQ(menu_language(environment(values)), expected) << expected;
}

TEST(AppMenu, TextsFollowTheLanguage)
{
    auto german = app_menu_model("de");
    ASSERT_EQ(german.menus.size(), 3u);
    EXPECT_EQ(german.menus[0].title, "Quillbox");
    EXPECT_EQ(german.menus[0].items[2].id, "hide-app");
    EXPECT_EQ(german.menus[0].items[2].text, "Quillbox ausblenden");
    EXPECT_EQ(german.menus[1].title, "Bearbeiten");
    EXPECT_EQ(german.menus[2].title, "Fenster");
    EXPECT_EQ(german.about.version, "0.3.4-beta12");
    EXPECT_EQ(german.about.rights, "© 2026 Die Quillbox-Entwickler. Alle Rechte vorbehalten.");

    auto chinese = app_menu_model("zh");
    EXPECT_EQ(chinese.menus[1].title, "Edit");
    EXPECT_EQ(chinese.about.rights, "© 2026 Quillbox 开发者。保留所有权利。");

    auto italian = app_menu_model("it");
    EXPECT_EQ(italian.menus[1].title, "Modifica");
    EXPECT_EQ(italian.about.rights, app_menu_model("en").about.rights);
    EXPECT_EQ(app_menu_model("tr").menus[0].items[2].text, "Quillbox'yı Gizle");

    // The About panel carries the built-in icon: a PNG whose header says 256 × 256.
    const auto& icon = german.about.icon_png;
    ASSERT_GT(icon.size(), 24u);
    const std::uint8_t signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), icon.begin()));
    auto big_endian = [&](std::size_t at) {
        return (std::uint32_t(icon[at]) << 24) | (std::uint32_t(icon[at + 1]) << 16)
            | (std::uint32_t(icon[at + 2]) << 8) | icon[at + 3];
    };
    EXPECT_EQ(big_endian(16), 256u);
    EXPECT_EQ(big_endian(20), 256u);
}

TEST(AppMenu, FollowsLanguageFromTheEnvironment)
{
    struct Case {
        const char* language;
        const char* edit_title;
        const char* rights_start;
    };
    const Case cases[] = {
        { "de_DE.UTF-8", "Bearbeiten", "© 2026 Die" },
        { "fr_FR.UTF-8", "Édition", "© 2026 Les" },
        { "es_ES.UTF-8", "Edición", "© 2026 Los" },
        { "tr_TR.UTF-8", "Düzen", "© 2026 Quillbox gel" },
        { "zh_CN.UTF-8", "Edit", "© 2026 Quillbox 开发者" },
        { "xx_XX.UTF-8", "Edit", "© 2026 The" },
    };
    for (const auto& c : cases) {
        auto model = app_menu_model(menu_language(environment({ { "LANGUAGE", c.language } })));
        EXPECT_EQ(model.menus[1].title, c.edit_title) << c.language;
        EXPECT_TRUE(model.about.rights.starts_with(c.rights_start)) << c.language;
    }
}
