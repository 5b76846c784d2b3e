/*
 * Works out which language the user wants from environment variables, then builds the menu bar and
 * the About panel in it from tables compiled in here. menu_language reads the variables and
 * returns a short code; app_menu_model looks that code up in both tables through pick, which falls
 * back to English, so an unknown code needs no check on the way. No state is kept between calls: a
 * language change builds a whole new model and hands it to the application.
 */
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

// Every item's text, so that no menu mixes languages.
struct MenuTexts {
    std::string_view language;
    std::string_view about, quit;
    std::string_view edit, undo, redo, cut, copy, paste, select_all;
    std::string_view window, minimize, close_window;
};

// Entries are filled by position, so their strings must follow the order of the fields in
// MenuTexts; a swapped pair still compiles and mislabels two items. English must stay first
// because pick falls back to the front entry.
constexpr std::array menu_texts {
    MenuTexts { "en", "About Quillbox", "Quit Quillbox", "Edit", "Undo", "Redo", "Cut", "Copy", "Paste", "Select All",
        "Window", "Minimize", "Close Window" },
    MenuTexts { "de", "Über Quillbox", "Quillbox beenden", "Bearbeiten", "Rückgängig", "Wiederholen", "Ausschneiden",
        "Kopieren", "Einfügen", "Alles auswählen", "Fenster", "Minimieren", "Fenster schließen" },
    MenuTexts { "fr", "À propos de Quillbox", "Quitter Quillbox", "Édition", "Annuler", "Rétablir", "Couper", "Copier",
        "Coller", "Tout sélectionner", "Fenêtre", "Réduire", "Fermer la fenêtre" },
    MenuTexts { "es", "Acerca de Quillbox", "Salir de Quillbox", "Edición", "Deshacer", "Rehacer", "Cortar", "Copiar",
        "Pegar", "Seleccionar todo", "Ventana", "Minimizar", "Cerrar ventana" },
    MenuTexts { "tr", "Quillbox Hakkında", "Quillbox'tan Çık", "Düzen", "Geri Al", "Yinele", "Kes", "Kopyala",
        "Yapıştır", "Tümünü Seç", "Pencere", "Küçült", "Pencereyi Kapat" },
    MenuTexts { "zh", "关于 Quillbox", "退出 Quillbox", "编辑", "撤销", "重做", "剪切", "复制", "粘贴", "全选", "窗口",
        "最小化", "关闭窗口" },
    MenuTexts { "it", "Informazioni su Quillbox", "Esci da Quillbox", "Modifica", "Annulla", "Ripeti", "Taglia",
        "Copia", "Incolla", "Seleziona tutto", "Finestra", "Riduci a icona", "Chiudi finestra" },
    MenuTexts { "nl", "Over Quillbox", "Stop Quillbox", "Wijzig", "Herstel", "Opnieuw", "Knip", "Kopieer", "Plak",
        "Selecteer alles", "Venster", "Minimaliseer", "Sluit venster" },
};

struct RightsNotice {
    std::string_view language;
    std::string_view text;
};

// Looked up separately from menu_texts, with the same fallback: for "it", which has no entry here,
// the menu is Italian and the notice English.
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
    // The match is exact, so "DE" or "de-DE" would get the first entry; codes have to arrive as
    // two lower-case letters.
    for (const auto& entry : table) {
        if (entry.language == language)
            return entry;
    }
    return table.front();
}

// The first two characters (not bytes) of `text`, lower-cased.
std::string first_two_characters_lowered(std::string_view text)
{
    // decode_next moves position past one character, so after the loop it is the byte length of
    // the prefix: 2 for "de-DE", 3 for "Über". Cutting there never splits a character.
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
    // characters is a set, in any order. The result is a view into text, so the caller must keep
    // that text alive.
    auto begin = text.find_first_not_of(characters);
    if (begin == std::string_view::npos)
        return {};
    auto end = text.find_last_not_of(characters);
    return text.substr(begin, end - begin + 1);
}

MenuItem standard(Role role, std::string_view text = {})
{
    return MenuItem { role, {}, std::string(text) };
}
MenuItem separator()
{
    return standard(Role::separator);
}

} // namespace

std::optional<std::string> process_environment(const char* name)
{
    // The pointer from getenv may be invalidated by a later change to the environment, hence the
    // copy. A variable that is set but empty comes back as an empty string, not as nullopt.
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

std::optional<std::string> first_listed_language(std::string_view list)
{
    // rest and line are views into this copy, which therefore has to outlive the loop.
    std::string text = utf8::to_valid_lossy(list);
    std::string_view rest = text;
    while (!rest.empty()) {
        auto newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
        // Whitespace goes first, since it would shield the punctuation from the second trim: an
        // indented "de-DE" with its quotes and comma becomes de-DE, and the result is "de". A lone
        // bracket becomes empty and is skipped.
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
        // An empty variable counts as unset, so the search moves on to the next name.
        if (!value || value->empty())
            continue;
        if (auto language = first_listed_language(*value))
            return *language;
        // The first variable with a value decides, even if it names no language. With LC_ALL as
        // "C" and LANG as "de_DE.UTF-8", "C" is too short to use, the search stops here, and the
        // loop below finds "de" in LANG.
        break;
    }
    for (const char* name : { "LANG", "LC_ALL", "LANGUAGE" }) {
        // Nothing is trimmed or repaired here, so the value must already be valid UTF-8 before its
        // characters are decoded. The result may be no language at all; pick then settles on
        // English.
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
    // Only what works here: hiding the application or the others is a macOS menu's.
    model.menus = {
        Menu { std::string(app_name),
            {
                standard(Role::about, texts.about),
                separator(),
                standard(Role::quit, texts.quit),
            } },
        Menu { std::string(texts.edit),
            {
                standard(Role::undo, texts.undo),
                standard(Role::redo, texts.redo),
                separator(),
                standard(Role::cut, texts.cut),
                standard(Role::copy, texts.copy),
                standard(Role::paste, texts.paste),
                standard(Role::select_all, texts.select_all),
            } },
        Menu { std::string(texts.window),
            {
                standard(Role::minimize, texts.minimize),
                separator(),
                standard(Role::close_window, texts.close_window),
            } },
    };
    model.about.name = std::string(app_name);
    model.about.version = std::string(verification::app_version());
    model.about.rights = std::string(pick(rights_notices, language).text);
    // The icon is a view of static storage; the model gets its own copy of the bytes.
    auto icon = app_icon_png();
    model.about.icon_png.assign(icon.begin(), icon.end());
    return model;
}

Result<void> build_app_menu(framework::Application& app, std::string_view language)
{
    return app.set_menu(app_menu_model(language));
}

Result<Json> set_menu_language(framework::Application& app, std::string_view language)
{
    // A failure to install the menu is returned to the caller as the command's error; success has
    // nothing to report, so the answer is a JSON null.
    QB_TRY(build_app_menu(app, language));
    return Json(nullptr);
}

} // namespace qb::app
