/*
 * Turns a menu model into a GTK menu bar and routes activated items to a MenuActions object.
 * build_item gives each item but a separator its label, any shortcut and an ItemAction, which
 * activate later reads to choose the call. The About data and the accelerator group are attached
 * to the bar and live as long as it does. Bound shortcuts work only once the window has added the
 * group from menu_bar_accelerators.
 */
#include "framework/gtk/menu_bar.h"

#include "framework/gtk/gobject_ptr.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

namespace qb::framework::gtk {

namespace {

// Data of one menu item, owned by the item (freed with it).
struct ItemAction {
    MenuItem::Role role;
    // Not owned: the caller of build_menu_bar must keep it alive while items can be activated.
    MenuActions* actions;
    // Points to the bar's own copy, not into the caller's model.
    const AboutInfo* about;
};

// Decodes in memory and returns null for empty input as well as for data that fails to decode, so
// callers need a single check.
GObjectPtr<GdkPixbuf> decode_icon(const std::vector<std::uint8_t>& png)
{
    if (png.empty())
        return nullptr;
    auto loader = adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader || !gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr)
        || !gdk_pixbuf_loader_close(loader.get(), nullptr))
        return nullptr;
    // The loader owns this pixbuf and is released on return, so the result takes a reference of
    // its own.
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    return pixbuf ? GObjectPtr<GdkPixbuf>(GDK_PIXBUF(g_object_ref(pixbuf))) : nullptr;
}

} // namespace

// Having no icon is valid and gives { 0, 0 }. Otherwise the width and height in pixels come from a
// full decode by the function show_about also uses, so both agree on what is readable.
Result<std::pair<int, int>> check_about_icon(const AboutInfo& about)
{
    if (about.icon_png.empty())
        return std::pair { 0, 0 };
    auto icon = decode_icon(about.icon_png);
    if (!icon)
        return Error("the About icon is not a readable PNG image");
    return std::pair { gdk_pixbuf_get_width(icon.get()), gdk_pixbuf_get_height(icon.get()) };
}

namespace {

void show_about(const AboutInfo& about, GtkWindow* parent)
{
    GtkWidget* dialog = gtk_about_dialog_new();
    GtkAboutDialog* panel = GTK_ABOUT_DIALOG(dialog);
    gtk_about_dialog_set_program_name(panel, about.name.c_str());
    gtk_about_dialog_set_version(panel, about.version.c_str());
    gtk_about_dialog_set_copyright(panel, about.rights.c_str());
    // A PNG that does not decode leaves the platform's default icon.
    if (auto icon = decode_icon(about.icon_png))
        gtk_about_dialog_set_logo(panel, icon.get());
    if (parent)
        gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    // The dialog is shown without waiting for it, so its response signal is what destroys it once
    // the user closes it.
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

void activate(GtkMenuItem*, gpointer data)
{
    const auto& item = *static_cast<ItemAction*>(data);
    MenuActions& actions = *item.actions;
    switch (item.role) {
    case MenuItem::Role::about:
        show_about(*item.about, actions.parent_window());
        return;
    case MenuItem::Role::quit:
        actions.request_exit();
        return;
    case MenuItem::Role::undo:
        actions.editing_command(WEBKIT_EDITING_COMMAND_UNDO);
        return;
    case MenuItem::Role::redo:
        actions.editing_command(WEBKIT_EDITING_COMMAND_REDO);
        return;
    case MenuItem::Role::cut:
        actions.editing_command(WEBKIT_EDITING_COMMAND_CUT);
        return;
    case MenuItem::Role::copy:
        actions.editing_command(WEBKIT_EDITING_COMMAND_COPY);
        return;
    case MenuItem::Role::paste:
        actions.editing_command(WEBKIT_EDITING_COMMAND_PASTE);
        return;
    case MenuItem::Role::select_all:
        actions.editing_command(WEBKIT_EDITING_COMMAND_SELECT_ALL);
        return;
    case MenuItem::Role::minimize:
        actions.minimize();
        return;
    case MenuItem::Role::close_window:
        actions.close_active_window();
        return;
    case MenuItem::Role::custom:
    case MenuItem::Role::separator:
        return; // application items without an action
    }
}

// The shortcuts of the standard items, with English texts for items the
// model gives none. The editing shortcuts are only shown: the web view
// handles those keys itself.
struct StandardItem {
    // Points to a literal or into the scratch string passed to standard_item, so it is valid only
    // while that string is alive and unchanged.
    const char* text;
    const char* accelerator;
    // True when the accelerator group activates the item; false when the shortcut is only drawn or
    // there is none.
    bool bound;
};

StandardItem standard_item(const MenuItem& item, const AboutInfo& about, std::string& scratch)
{
    switch (item.role) {
    case MenuItem::Role::about:
        scratch = "About " + about.name;
        return { scratch.c_str(), nullptr, false };
    case MenuItem::Role::quit:
        scratch = "Quit " + about.name;
        return { scratch.c_str(), "<Control>q", true };
    case MenuItem::Role::undo:
        return { "Undo", "<Control>z", false };
    case MenuItem::Role::redo:
        return { "Redo", "<Shift><Control>z", false };
    case MenuItem::Role::cut:
        return { "Cut", "<Control>x", false };
    case MenuItem::Role::copy:
        return { "Copy", "<Control>c", false };
    case MenuItem::Role::paste:
        return { "Paste", "<Control>v", false };
    case MenuItem::Role::select_all:
        return { "Select All", "<Control>a", false };
    case MenuItem::Role::minimize:
        return { "Minimize", "<Control>m", true };
    case MenuItem::Role::close_window:
        return { "Close Window", "<Control>w", true };
    case MenuItem::Role::custom:
    case MenuItem::Role::separator:
        break;
    }
    scratch = item.text;
    return { scratch.c_str(), nullptr, false };
}

GtkWidget* build_item(const MenuItem& item, const AboutInfo& about, MenuActions& actions, GtkAccelGroup* accelerators)
{
    if (item.role == MenuItem::Role::separator)
        return gtk_separator_menu_item_new();
    std::string scratch;
    StandardItem standard = standard_item(item, about, scratch);
    // The model's text wins: a quit item with empty text in an application named Demo reads "Quit
    // Demo". GTK copies the label, so scratch need not outlive this function.
    GtkWidget* widget = gtk_menu_item_new_with_label(item.text.empty() ? standard.text : item.text.c_str());
    if (standard.accelerator) {
        guint key = 0;
        GdkModifierType modifiers {};
        gtk_accelerator_parse(standard.accelerator, &key, &modifiers);
        // A bound shortcut is registered with the group and emits activate, just as a click does.
        // The other kind is set on the label alone, so pressing Control+C does not activate the
        // Copy item.
        if (standard.bound)
            gtk_widget_add_accelerator(widget, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
        else
            gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(widget))), key, modifiers);
    }
    auto* action = new ItemAction { item.role, &actions, &about };
    g_signal_connect_data(
        widget, "activate", G_CALLBACK(activate), action,
        [](gpointer data, GClosure*) { delete static_cast<ItemAction*>(data); }, GConnectFlags {});
    return widget;
}

} // namespace

GtkWidget* build_menu_bar(const MenuModel& model, MenuActions& actions)
{
    // The bar keeps its own copy of the About information for its items.
    auto* about = new AboutInfo(model.about);
    GtkWidget* bar = gtk_menu_bar_new();
    g_object_set_data_full(
        G_OBJECT(bar), "qb-about", about, [](gpointer data) { delete static_cast<AboutInfo*>(data); });
    GtkAccelGroup* accelerators = gtk_accel_group_new();
    // The bar takes over the reference from gtk_accel_group_new and releases it when it is
    // finalized.
    g_object_set_data_full(G_OBJECT(bar), "qb-accelerators", accelerators, g_object_unref);
    for (const Menu& menu : model.menus) {
        GtkWidget* submenu = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
        for (const MenuItem& item : menu.items)
            gtk_menu_shell_append(GTK_MENU_SHELL(submenu), build_item(item, *about, actions, accelerators));
        GtkWidget* top = gtk_menu_item_new_with_label(menu.title.c_str());
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), submenu);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    }
    // The bar's reference is still floating, for the container it is added to. Labels and About
    // data were copied, so the model need not outlive this call.
    return bar;
}

// The accelerators of a bar, for its window to add.
GtkAccelGroup* menu_bar_accelerators(GtkWidget* bar)
{
    // The pointer is borrowed from the bar, and is null for a widget that build_menu_bar did not
    // make.
    return static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(bar), "qb-accelerators"));
}

} // namespace qb::framework::gtk
