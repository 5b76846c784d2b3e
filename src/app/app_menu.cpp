#include "app/app_menu.h"

#include "app/app_icon.h"
#include "util/unicode.h"
#include "util/utf8.h"
#include "verification/app_version.h"

#include <array>
#include <cstdlib>
#include <unicode/uchar.h>

namespace qb::app {

namespace {

using framework::Menu;
using framework::MenuItem;
using Role = MenuItem::Role;

struct MenuTexts {
    std::string_view language;
    std::string_view hide_app, hide_others, show_all, edit, window;
};

constexpr std::array menu_texts {
    MenuTexts { "en", "Hide Quillbox", "Hide Others", "Show All", "Edit", "Window" },
    MenuTexts { "de", "Quillbox ausblenden", "Andere ausblenden", "Alle einblenden", "Bearbeiten", "Fenster" },
    MenuTexts { "fr", "Masquer Quillbox", "Masquer les autres", "Tout afficher", "Édition", "Fenêtre" },
    MenuTexts { "es", "Ocultar Quillbox", "Ocultar otros", "Mostrar todo", "Edición", "Ventana" },
    MenuTexts { "tr", "Quillbox'yı Gizle", "Diğerlerini Gizle", "Tümünü Göster", "Düzen", "Pencere" },
    MenuTexts { "it", "Nascondi Quillbox", "Nascondi altri", "Mostra tutto", "Modifica", "Finestra" },
    MenuTexts { "nl", "Verberg Quillbox", "Verberg overige", "Toon alles", "Wijzig", "Venster" },
};

struct RightsNotice {
    std::string_view language;
    std::string_view text;
};

constexpr std::array rights_notices {
    RightsNotice { "en", "© 2026 The Quillbox developers. All rights reserved." },
    RightsNotice { "de", "© 2026 Die Quillbox-Entwickler. Alle Rechte vorbehalten." },
    RightsNotice { "fr", "© 2026 Les développeurs de Quillbox. Tous droits réservés." },
    RightsNotice { "es", "© 2026 Los desarrolladores de Quillbox. Todos los derechos reservados." },
    RightsNotice { "tr", "© 2026 Quillbox geliştiricileri. Tüm hakları saklıdır." },
    RightsNotice { "zh", "© 2026 Quillbox 开发者。保留所有权利。" },
};

// The entry for `language`, or the first (English) one.
template <class Entry, std::size_t N>
const Entry& pick(const std::array<Entry, N>& table, std::string_view language)
{
    for (const auto& entry : table) {
        if (entry.language == language)
            return entry;
    }
    return table.front();
}

// The first two characters (not bytes) of `text`, lower-cased.
std::string first_two_characters_lowered(std::string_view text)
{
    std::size_t position = 0;
    for (int i = 0; i < 2 && position < text.size(); ++i)
        utf8::decode_next(text, position);
    return unicode::to_lower_full(text.substr(0, position));
}

bool starts_with_letter(std::string_view text)
{
    std::size_t position = 0;
    auto first = utf8::decode_next(text, position);
    return first && u_isalpha(static_cast<UChar32>(*first));
}

std::string_view trim(std::string_view text, std::string_view characters)
{
    auto begin = text.find_first_not_of(characters);
    if (begin == std::string_view::npos)
        return {};
    auto end = text.find_last_not_of(characters);
    return text.substr(begin, end - begin + 1);
}

MenuItem standard(Role role, std::string text = {})
{
    return MenuItem { role, {}, std::move(text) };
}
MenuItem separator()
{
    return standard(Role::separator);
}
MenuItem custom(std::string id, std::string_view text)
{
    return MenuItem { Role::custom, std::move(id), std::string(text) };
}

} // namespace

std::optional<std::string> process_environment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

std::optional<std::string> first_listed_language(std::string_view list)
{
    std::string text = utf8::to_valid_lossy(list);
    std::string_view rest = text;
    while (!rest.empty()) {
        auto newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
        line = trim(trim(line, " \t\r\v\f"), "\"(),");
        if (line.size() < 2 || !starts_with_letter(line))
            continue;
        return first_two_characters_lowered(line);
    }
    return std::nullopt;
}

std::string menu_language(const EnvironmentLookup& environment)
{
    // The user's preferred languages, most wanted first.
    for (const char* name : { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" }) {
        auto value = environment(name);
        if (!value || value->empty())
            continue;
        if (auto language = first_listed_language(*value))
            return *language;
        break;
    }
    for (const char* name : { "LANG", "LC_ALL", "LANGUAGE" }) {
        auto value = environment(name);
        if (value && utf8::is_valid(*value) && value->size() >= 2)
            return first_two_characters_lowered(*value);
    }
    return "en";
}

framework::MenuModel app_menu_model(std::string_view language)
{
    const auto& texts = pick(menu_texts, language);
    framework::MenuModel model;
    model.menus = {
        Menu { std::string(app_name),
            {
                standard(Role::about, "About Quillbox"),
                separator(),
                custom("hide-app", texts.hide_app),
                custom("hide-others", texts.hide_others),
                custom("show-all", texts.show_all),
                separator(),
                standard(Role::quit, "Quit Quillbox"),
            } },
        Menu { std::string(texts.edit),
            {
                standard(Role::undo, "Undo"),
                standard(Role::redo, "Redo"),
                separator(),
                standard(Role::cut, "Cut"),
                standard(Role::copy, "Copy"),
                standard(Role::paste, "Paste"),
                standard(Role::select_all, "Select All"),
            } },
        Menu { std::string(texts.window),
            {
                standard(Role::minimize, "Minimize"),
                separator(),
                standard(Role::close_window, "Close Window"),
            } },
    };
    model.about.name = std::string(app_name);
    model.about.version = std::string(verification::app_version());
    model.about.rights = std::string(pick(rights_notices, language).text);
    auto icon = app_icon_png();
    model.about.icon_png.assign(icon.begin(), icon.end());
    return model;
}

Result<void> build_app_menu(framework::Application& app, std::string_view language)
{
    return app.set_menu(app_menu_model(language));
}

} // namespace qb::app
