#pragma once

#include "framework/application.h"
#include "framework/menu.h"
#include "util/json.h"
#include "util/result.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qb::app {

inline constexpr std::string_view app_name = "Quillbox";

// Reads an environment variable (a seam for tests).
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> process_environment(const char* name);

// The first usable entry of a preferred-languages list, one entry a line
// ("(", "\"de-DE\",", …): its first two characters, lower-cased.
std::optional<std::string> first_listed_language(std::string_view list);

// The two-letter language of the menu and the About panel: the user's
// preferred languages (LANGUAGE, LC_ALL, LC_MESSAGES, LANG: the first one
// set), else the first of LANG, LC_ALL, LANGUAGE that is at least two bytes
// long, else "en".
std::string menu_language(const EnvironmentLookup& environment = process_environment);

// The menu bar (product, Edit, Window menus) and the About panel's contents.
framework::MenuModel app_menu_model(std::string_view language);
// Installs it; the framework's error when the menu cannot be built (set-up
// then fails with that text).
Result<void> build_app_menu(framework::Application& app, std::string_view language);

// Command `set_menu_language` {language} (main thread): the main page's
// language, so that the menu follows the language the user chose there.
Result<Json> set_menu_language(framework::Application& app, std::string_view language);

} // namespace qb::app
