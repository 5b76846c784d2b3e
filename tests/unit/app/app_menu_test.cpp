/*
 * Checks the way from a language setting to the texts of the application menu. A language list or
 * an environment is first reduced to a short lower-case code, and that code then picks the menu
 * titles, the item texts and the About panel. The environment is a lookup function over a map, so
 * the machine's own locale does not matter. One test starts the whole application and changes the
 * language by command; the others call the functions directly.
 */
#include "app/app_menu.h"

#include "app_harness.h"

#include <gtest/gtest.h>

#include <map>

using namespace qb;
using namespace qb::app;
using qb::test::AppHarness;

namespace {

EnvironmentLookup environment(std::map<std::string, std::string> values)
{
    // The lambda owns the map, so the lookup stays valid after the caller's map is gone. An unset
    // variable gives nullopt, which differs from one set to an empty text.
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
    // Brackets, quotes and line breaks around an entry are skipped, and so is an entry that does
    // not start with letters: "1x" is passed over for "fr". Lower-casing reaches beyond ASCII, as
    // "ÄB-x" gives "äb".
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
    // LANGUAGE wins over LANG, and a value without a usable language, such as "1234", lets the
    // next variable decide. "C" and an empty environment give "en", while "C.UTF-8" is cut to its
    // first two characters, "c.".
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
    // Asserted, not just expected, because the lines below index into the menus.
    ASSERT_EQ(german.menus.size(), 3u);
    EXPECT_EQ(german.menus[0].title, "Quillbox");
    EXPECT_EQ(german.menus[1].title, "Bearbeiten");
    EXPECT_EQ(german.menus[2].title, "Fenster");
    // Every item in the one language, and only items that work on Linux.
    std::vector<std::string> texts;
    for (const auto& menu : german.menus) {
        for (const auto& item : menu.items) {
            EXPECT_NE(item.role, framework::MenuItem::Role::custom) << item.text;
            if (item.role != framework::MenuItem::Role::separator)
                texts.push_back(item.text);
        }
    }
    EXPECT_EQ(texts,
        (std::vector<std::string> { "Über Quillbox", "Quillbox beenden", "Rückgängig", "Wiederholen", "Ausschneiden",
            "Kopieren", "Einfügen", "Alles auswählen", "Minimieren", "Fenster schließen" }));
    EXPECT_EQ(german.about.version, "0.3.4-beta12");
    EXPECT_EQ(german.about.rights, "© 2026 Die Quillbox-Entwickler. Alle Rechte vorbehalten.");

    auto chinese = app_menu_model("zh");
    EXPECT_EQ(chinese.menus[1].title, "编辑");
    EXPECT_EQ(chinese.menus[0].items.back().text, "退出 Quillbox");
    EXPECT_EQ(chinese.about.rights, "© 2026 Quillbox 开发者。保留所有权利。");

    auto italian = app_menu_model("it");
    EXPECT_EQ(italian.menus[1].title, "Modifica");
    // Italian has menu texts of its own but shares the English rights line; a code without texts,
    // "xx", gets English throughout the menu item checked here.
    EXPECT_EQ(italian.about.rights, app_menu_model("en").about.rights);
    EXPECT_EQ(app_menu_model("tr").menus[0].items[0].text, "Quillbox Hakkında");
    EXPECT_EQ(app_menu_model("xx").menus[0].items[0].text, "About Quillbox");

    // The About panel carries the built-in icon: a PNG whose header says 256 × 256.
    const auto& icon = german.about.icon_png;
    // The highest index read below is 23, so this must stop the test before a short icon is read
    // past its end.
    ASSERT_GT(icon.size(), 24u);
    const std::uint8_t signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), icon.begin()));
    // A PNG starts with 8 signature bytes, then 4 bytes of chunk length and the 4 letters IHDR, so
    // the width stands at 16 and the height at 20, each with its highest byte first.
    auto big_endian = [&](std::size_t at) {
        return (std::uint32_t(icon[at]) << 24) | (std::uint32_t(icon[at + 1]) << 16)
            | (std::uint32_t(icon[at + 2]) << 8) | icon[at + 3];
    };
    EXPECT_EQ(big_endian(16), 256u);
    EXPECT_EQ(big_endian(20), 256u);
}

TEST(AppMenu, FollowsTheLanguageThePageChose)
{
    AppHarness harness;
    EXPECT_EQ(harness.invoke("main", "set_menu_language", { { "language", "fr" } }).value, nullptr);
    // The title is read in a job on the loop's thread and returned as a copy, so nothing refers to
    // the menu once the job has ended.
    EXPECT_EQ(harness.on_loop([&] { return harness.backend().menu().menus[1].title; }), "Édition");
    // Only the refusal is not enough: the title must also still be the French one afterwards.
    EXPECT_EQ(harness.invoke("explorer", "set_menu_language", { { "language", "de" } }).value, "NOT_ALLOWED");
    EXPECT_EQ(harness.on_loop([&] { return harness.backend().menu().menus[1].title; }), "Édition");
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
        { "zh_CN.UTF-8", "编辑", "© 2026 Quillbox 开发者" },
        { "xx_XX.UTF-8", "Edit", "© 2026 The" },
    };
    for (const auto& c : cases) {
        auto model = app_menu_model(menu_language(environment({ { "LANGUAGE", c.language } })));
        EXPECT_EQ(model.menus[1].title, c.edit_title) << c.language;
        EXPECT_TRUE(model.about.rights.starts_with(c.rights_start)) << c.language;
    }
}
