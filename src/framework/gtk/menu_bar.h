#pragma once

#include "framework/menu.h"
#include "util/result.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkAccelGroup GtkAccelGroup;

namespace qb::framework::gtk {

// What the standard menu items do; implemented by the backend.
class MenuActions {
public:
    virtual ~MenuActions() = default;
    virtual void request_exit() = 0; // Quit: an exit request without a code
    virtual void editing_command(const char* command) = 0; // WebKit editing command on the focused view
    virtual void minimize() = 0;
    virtual void close_active_window() = 0; // a close request
    virtual GtkWindow* parent_window() = 0; // for the About panel; may be null
};

// What can make a menu model unusable before any bar is built: an About
// icon that does not decode as a PNG. Its size in pixels on success.
Result<std::pair<int, int>> check_about_icon(const AboutInfo& about);

// A new (floating) menu bar for one window. `actions` must outlive it.
GtkWidget* build_menu_bar(const MenuModel& model, MenuActions& actions);
// The keyboard shortcuts of a bar built above; its window adds them.
GtkAccelGroup* menu_bar_accelerators(GtkWidget* bar);

} // namespace qb::framework::gtk
