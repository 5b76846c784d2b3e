/*
 * Shows file choosers and message boxes without blocking: a call builds the dialog, ties the
 * caller's callback to its response signal, shows it and returns, and the answer comes later from
 * the GTK main loop. Both file dialogs go through run_chooser, which passes the answered chooser
 * back so that its paths are read while it still exists. The callback lives on the heap and is
 * owned by the signal connection, which deletes it when the dialog goes away.
 */
#include "framework/gtk/gtk_dialogs.h"

#include "framework/gtk/gobject_ptr.h"

#include <gtk/gtk.h>

namespace qb::framework::gtk {

namespace {

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters)
{
    for (const auto& filter : filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        // Extensions come without a dot: "pdf" gives the patterns "*.pdf" and "*.PDF". The first
        // keeps the spelling it was given, so "Pdf" gives "*.Pdf" and "*.PDF".
        for (const auto& extension : filter.extensions) {
            // Both cases: the native chooser's patterns are case-sensitive.
            std::string lower = "*." + extension;
            GCharPtr upper(g_ascii_strup(lower.c_str(), -1));
            gtk_file_filter_add_pattern(gtk_filter, lower.c_str());
            gtk_file_filter_add_pattern(gtk_filter, upper.get());
        }
        // A new filter's reference is floating and the chooser takes it over, so nothing is
        // released here.
        gtk_file_chooser_add_filter(chooser, gtk_filter);
    }
}

std::vector<std::string> chosen_paths(GtkFileChooser* chooser)
{
    std::vector<std::string> paths;
    GSList* files = gtk_file_chooser_get_files(chooser);
    for (GSList* item = files; item; item = item->next) {
        // The path is null for a file that has no local path. Such files are skipped, so an
        // accepted dialog can still yield an empty list.
        GCharPtr path(g_file_get_path(G_FILE(item->data)));
        if (path)
            paths.emplace_back(path.get());
    }
    g_slist_free_full(files, g_object_unref);
    return paths;
}

// Runs a native chooser and hands its response to `answer`; the chooser is
// released after the answer.
template <class Answer>
void run_chooser(GtkFileChooserNative* chooser, Answer answer)
{
    auto* held = new Answer(std::move(answer));
    g_signal_connect_data(
        chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
            auto& callback = *static_cast<Answer*>(data);
            callback(GTK_FILE_CHOOSER(dialog), response == GTK_RESPONSE_ACCEPT);
            // Releases the reference that gtk_file_chooser_native_new gave us. It must follow the
            // callback, which still reads the chooser.
            g_object_unref(dialog);
        }),
        held, [](gpointer data, GClosure*) { delete static_cast<Answer*>(data); }, GConnectFlags {});
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

} // namespace

void GtkDialogs::open(std::string_view parent_label, OpenDialog dialog, PathsDone done)
{
    auto action = dialog.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* chooser
        = gtk_file_chooser_native_new(dialog.title.c_str(), m_parent(parent_label), action, nullptr, nullptr);
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_select_multiple(files, dialog.multiple);
    if (!dialog.directory)
        add_filters(files, dialog.filters);
    if (!dialog.start_folder.empty())
        gtk_file_chooser_set_current_folder(files, dialog.start_folder.c_str());
    run_chooser(chooser, [done = std::move(done)](GtkFileChooser* answered, bool accepted) {
        // A cancelled dialog gives nullopt, while accepting only files without a local path gives
        // an empty list.
        done(accepted ? std::optional(chosen_paths(answered)) : std::nullopt);
    });
}

void GtkDialogs::save(std::string_view parent_label, SaveDialog dialog, PathDone done)
{
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        dialog.title.c_str(), m_parent(parent_label), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
    add_filters(files, dialog.filters);
    // Null when the user has no download folder configured. The string belongs to GLib, and an
    // explicit start folder takes precedence over it.
    const char* downloads = dialog.in_downloads ? g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD) : nullptr;
    if (!dialog.start_folder.empty())
        gtk_file_chooser_set_current_folder(files, dialog.start_folder.c_str());
    else if (downloads)
        gtk_file_chooser_set_current_folder(files, downloads);
    if (!dialog.proposed_name.empty())
        gtk_file_chooser_set_current_name(files, dialog.proposed_name.c_str());
    run_chooser(chooser, [done = std::move(done)](GtkFileChooser* answered, bool accepted) {
        auto paths = accepted ? chosen_paths(answered) : std::vector<std::string>();
        // Unlike in open(), an accepted file without a local path is reported just like a cancel.
        done(paths.empty() ? std::nullopt : std::optional(paths.front()));
    });
}

void GtkDialogs::message(std::string_view parent_label, MessageDialog dialog, MessageDone done)
{
    auto type = dialog.level == MessageDialog::Level::error ? GTK_MESSAGE_ERROR
        : dialog.level == MessageDialog::Level::warning     ? GTK_MESSAGE_WARNING
                                                            : GTK_MESSAGE_INFO;
    auto buttons = dialog.buttons == MessageDialog::Buttons::yes_no ? GTK_BUTTONS_YES_NO
        : dialog.buttons == MessageDialog::Buttons::ok_cancel       ? GTK_BUTTONS_OK_CANCEL
                                                                    : GTK_BUTTONS_OK;
    // The text is passed as an argument to "%s", so a percent sign in it, as in "50% done", is
    // shown as it stands and not read as a format.
    GtkWidget* widget
        = gtk_message_dialog_new(m_parent(parent_label), GTK_DIALOG_MODAL, type, buttons, "%s", dialog.message.c_str());
    if (!dialog.title.empty())
        gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
    auto* held = new MessageDone(std::move(done));
    // OK and Yes report true; Cancel, No and closing the window report false.
    g_signal_connect_data(
        widget, "response", G_CALLBACK(+[](GtkDialog* answered, gint response, gpointer data) {
            (*static_cast<MessageDone*>(data))(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
            gtk_widget_destroy(GTK_WIDGET(answered));
        }),
        held, [](gpointer data, GClosure*) { delete static_cast<MessageDone*>(data); }, GConnectFlags {});
    gtk_widget_show(widget);
}

} // namespace qb::framework::gtk
