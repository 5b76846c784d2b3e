#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qb::framework {

// The application menu as data, so it can be built and checked without a
// display; the GTK backend renders it as a menu bar in every window.
struct MenuItem {
    // Standard items carry the platform's own action; `custom` items only
    // report their id (and may do nothing).
    enum class Role {
        custom,
        separator,
        about,
        quit,
        undo,
        redo,
        cut,
        copy,
        paste,
        select_all,
        minimize,
        close_window
    };
    Role role = Role::custom;
    std::string id;
    std::string text;

    bool operator==(const MenuItem&) const = default;
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;

    bool operator==(const Menu&) const = default;
};

struct AboutInfo {
    std::string name;
    std::string version;
    std::string rights;
    std::vector<std::uint8_t> icon_png; // empty: the platform's default icon
};

struct MenuModel {
    std::vector<Menu> menus;
    AboutInfo about;
};

} // namespace qb::framework
