/*
 * Runs one GTK window around a WebKit view, from its creation to its saved placement. The
 * constructor builds the widgets, sizes them, connects the signals and only then loads the page,
 * so the handlers are in place before the first navigation. The handlers turn toolkit signals into
 * state fields and into events for the listener. Sizes are kept as page sizes, and the menu bar's
 * height is added whenever the window itself is sized. Once GTK destroys the window, the window
 * and view pointers become null, and calls such as show, print and run_script then do nothing.
 */
#include "framework/gtk/web_window.h"

#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/menu_bar.h"
#include "framework/page_assets.h"
#include "util/hex.h"
#include "util/json.h"
#include "util/random.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <memory>

namespace qb::framework::gtk {

namespace {

constexpr const char* uri_list_target = "text/uri-list";

// Tells a drag of files from other drags by the types its source offers. Atoms are interned, so
// equal names give equal atoms and comparing the values is enough.
bool offers_uri_list(GdkDragContext* context)
{
    GdkAtom wanted = gdk_atom_intern_static_string(uri_list_target);
    for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
        if (GDK_POINTER_TO_ATOM(target->data) == wanted)
            return true;
    }
    return false;
}

// Turns the dropped URIs into file names, undoing percent-escapes: a file URI ending in
// "a%20b.txt" gives a path ending in "a b.txt". URIs that name no local file are skipped, so the
// result can be shorter than the list or empty. A selection without URIs gives a null array, which
// both the loop and g_strfreev accept.
std::vector<std::string> local_paths(GtkSelectionData* data)
{
    std::vector<std::string> paths;
    gchar** uris = gtk_selection_data_get_uris(data);
    for (gchar** uri = uris; uri && *uri; ++uri) {
        GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
        if (path)
            paths.emplace_back(path.get());
    }
    g_strfreev(uris);
    return paths;
}

std::string request_uri(WebKitNavigationAction* action)
{
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    return uri ? uri : "";
}

void print_finished(WebKitPrintOperation* operation, gpointer)
{
    g_object_unref(operation);
}

// Runs `operation` (a reference this takes over, dropped when the operation
// has finished: printing goes on after the dialog closed) with the print
// dialog over `parent`. A test build given `pdf` prints there without a
// dialog, through GTK's file printer set up as its dialog would leave it.
void run_print(WebKitPrintOperation* operation, GtkWindow* parent, const std::filesystem::path& pdf)
{
    // Connected before either way of printing starts, because this handler is what drops the
    // reference once a print job has run.
    g_signal_connect(operation, "finished", G_CALLBACK(print_finished), nullptr);
#ifdef QB_TEST_BUILD
    if (!pdf.empty()) {
        auto settings = adopt(gtk_print_settings_new());
        gtk_print_settings_set_printer(settings.get(), "Print to File");
        gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        GCharPtr uri(g_filename_to_uri(pdf.c_str(), nullptr, nullptr));
        gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
        webkit_print_operation_set_print_settings(operation, settings.get());
        webkit_print_operation_print(operation);
        return;
    }
#else
    (void)pdf;
#endif
    // A cancelled dialog starts no print job, so the reference is dropped here instead of in
    // print_finished.
    if (webkit_print_operation_run_dialog(operation, parent) == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL)
        g_object_unref(operation);
}

// What the idle callback of the page's print request needs. `operation` is a reference that
// run_print takes over. `parent` is an extra reference on the window, so the pointer stays valid
// if the window is destroyed before the callback runs.
struct PrintJob {
    WebKitPrintOperation* operation;
    GtkWindow* parent;
    std::filesystem::path pdf;
};

} // namespace

std::string new_window_token()
{
    // 32 bytes become 64 lower-case hex digits.
    std::array<std::uint8_t, 32> bytes {};
    fill_random(bytes);
    return hex::encode_lower(bytes);
}

std::string bridge_script_for(const std::string& bridge_script, const std::string& label, const std::string& token)
{
    // The boot values must come first, because the bridge script reads them as it starts. The dump
    // is compact and escapes non-ASCII characters, and invalid UTF-8 in a label is replaced
    // instead of throwing.
    Json boot { { "label", label }, { "token", token } };
    return "window.__QUILLBOX_BOOT__ = " + boot.dump(-1, ' ', true, Json::error_handler_t::replace) + ";\n"
        + bridge_script;
}

// GTK and WebKit signal handlers; `self` is the WebWindow, which outlives
// every connection (the widgets are destroyed before it, or it disconnects).
struct WebWindow::Signals {
    // Asks the listener whether the window may close. TRUE keeps it open; FALSE lets GTK go on to
    // destroy it. The state is saved before that, while position and visibility can still be read
    // from the widget. request_close calls this directly with a null event, so the event argument
    // must stay unused.
    static gboolean delete_event(GtkWidget*, GdkEvent*, gpointer self)
    {
        auto& window = *static_cast<WebWindow*>(self);
        WindowEvent event { window.label(), WindowEvent::Kind::close_requested };
        window.m_listener.window_event(event);
        if (event.prevented)
            return TRUE;
        window.save_state();
        return FALSE;
    }

    static void destroyed(GtkWidget*, gpointer self)
    {
        auto& window = *static_cast<WebWindow*>(self);
        // Both pointers are cleared before the listener hears of it, so alive() is already false
        // during the callback and nothing called from there touches the dying widgets.
        window.m_window = nullptr;
        window.m_view = nullptr;
        window.m_listener.window_destroyed(window);
    }

    static gboolean state_changed(GtkWidget*, GdkEventWindowState* event, gpointer self)
    {
        auto& window = *static_cast<WebWindow*>(self);
        // new_window_state is the full set of flags after the change, so both fields can be set
        // anew from each event.
        window.m_maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
        window.m_fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
        return FALSE;
    }

    static void view_allocated(GtkWidget*, GdkRectangle* allocation, gpointer self)
    {
        auto& window = *static_cast<WebWindow*>(self);
        // Remember the size to restore, not the maximised or full-screen one.
        if (!window.m_maximized && !window.m_fullscreen) {
            // The view's allocation leaves out the menu bar, so these are page sizes, as
            // fit_page_size expects.
            window.m_width = allocation->width;
            window.m_height = allocation->height;
        }
    }

    // Navigation inside the view goes ahead unless on_navigation says no; without that callback it
    // is left to WebKit. A request for a new window is refused here in either case, and its
    // address goes to on_new_window if one is set. Other decisions, such as those on responses,
    // return FALSE and keep WebKit's default.
    static gboolean decide_policy(
        WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self)
    {
        auto& config = static_cast<WebWindow*>(self)->m_config;
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            auto* action
                = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            if (config.on_navigation && !config.on_navigation(request_uri(action))) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            return FALSE;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            auto* action
                = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            if (config.on_new_window)
                config.on_new_window(request_uri(action));
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }

    // window.print(): the same operation as the print command, started once
    // the page's call has returned (the page waits for it, and printing
    // needs the page).
    static gboolean print(WebKitWebView*, WebKitPrintOperation*, gpointer self)
    {
        auto& window = *static_cast<WebWindow*>(self);
        // The operation that came with the signal is left alone and a new one is made for the idle
        // callback. The window gets an extra reference, which the callback drops once run_print no
        // longer needs the parent.
        auto* job = new PrintJob { webkit_print_operation_new(window.m_view), GTK_WINDOW(g_object_ref(window.m_window)),
            window.m_print_to_pdf };
        g_idle_add(
            [](gpointer data) -> gboolean {
                std::unique_ptr<PrintJob> pending(static_cast<PrintJob*>(data));
                run_print(pending->operation, pending->parent, pending->pdf);
                g_object_unref(pending->parent);
                return G_SOURCE_REMOVE;
            },
            job);
        // TRUE tells WebKit that printing is taken care of, so it shows no dialog of its own.
        return TRUE;
    }

    static gboolean user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self)
    {
        // The result goes back to WebKit and says whether the message was handled.
        return static_cast<WebWindow*>(self)->m_handed_bodies.receive(message);
    }

    // window.close(), which WebKit allows a page its window was made for: a
    // close request, as the window manager's close button makes.
    static void close(WebKitWebView*, gpointer self) { static_cast<WebWindow*>(self)->request_close(); }

    // window.open() raises only this signal; a new web view is never made.
    static GtkWidget* create(WebKitWebView*, WebKitNavigationAction* action, gpointer self)
    {
        auto& config = static_cast<WebWindow*>(self)->m_config;
        if (config.on_new_window)
            config.on_new_window(request_uri(action));
        return nullptr;
    }

    // Drags of files are ours (the page gets our drag events with paths);
    // anything else, such as text dragged inside the page, stays WebKit's.
    static gboolean drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer self)
    {
        if (!offers_uri_list(context))
            return FALSE;
        auto& window = *static_cast<WebWindow*>(self);
        // GTK expects an answer to each motion; without the status the source would not see the
        // window as a place to drop.
        gdk_drag_status(context, GDK_ACTION_COPY, time);
        // A motion after a leave calls the leave off. With m_dragging still set, no second
        // drag_enter follows: motion, leave, motion before the idle callback runs is reported as
        // enter, over, over.
        window.m_leave_pending = false;
        if (!window.m_dragging) {
            window.m_dragging = true;
            window.report_drag(WindowEvent::Kind::drag_enter, {});
        }
        window.report_drag(WindowEvent::Kind::drag_over, {});
        return TRUE;
    }

    // GTK sends a leave right before every drop; the leave is reported from an
    // idle callback, and only when no drop followed it.
    static void drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self)
    {
        auto& window = *static_cast<WebWindow*>(self);
        if (!window.m_dragging || window.m_leave_source)
            return;
        window.m_leave_pending = true;
        window.m_leave_source = g_idle_add(leave_if_no_drop, self);
    }

    static gboolean leave_if_no_drop(gpointer self)
    {
        auto& window = *static_cast<WebWindow*>(self);
        // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first; otherwise the
        // destructor would try to remove a source that no longer exists.
        window.m_leave_source = 0;
        if (window.m_leave_pending) {
            window.m_leave_pending = false;
            // Cleared so that the next motion starts a new drag with its own drag_enter.
            window.m_dragging = false;
            window.report_drag(WindowEvent::Kind::drag_leave, {});
        }
        return G_SOURCE_REMOVE;
    }

    static gboolean drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer self)
    {
        if (!offers_uri_list(context))
            return FALSE;
        auto& window = *static_cast<WebWindow*>(self);
        // The leave that GTK sent just before this drop must not be reported, as the drop itself
        // ends the drag.
        window.m_leave_pending = false;
        // The data arrives later, through drag-data-received. WebKit requests drag data through
        // the same signal, and this flag marks the delivery that belongs to our own request.
        window.m_awaiting_drop = true;
        gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(uri_list_target), time);
        return TRUE;
    }

    static void drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data,
        guint, guint time, gpointer self)
    {
        auto& window = *static_cast<WebWindow*>(self);
        // Data that drag_drop did not ask for belongs to WebKit and passes on untouched.
        if (!window.m_awaiting_drop)
            return;
        window.m_awaiting_drop = false;
        window.m_dragging = false;
        auto paths = local_paths(data);
        // The drop counts as successful only if it held at least one local path. FALSE means the
        // source must not delete its files, since this is a copy.
        gtk_drag_finish(context, !paths.empty(), FALSE, time);
        // Keeps WebKit's own handler from treating the same data as a drop into the page.
        g_signal_stop_emission_by_name(widget, "drag-data-received");
        // Reported even when `paths` is empty, so a page that saw drag_enter also learns that the
        // drag is over.
        window.report_drag(WindowEvent::Kind::drag_drop, std::move(paths));
    }
};

WebWindow::WebWindow(WebWindowSetup setup, WindowListener& listener)
    : m_config(std::move(setup.config))
    , m_token(new_window_token())
    , m_state_folder(std::move(setup.state_folder))
    , m_print_to_pdf(std::move(setup.print_to_pdf))
    , m_listener(listener)
{
    // `setup.config` and `setup.state_folder` have been moved out by now, so build_widgets takes
    // the configuration from m_config and only the remaining fields from `setup`. The sizes come
    // next because they need the window and the menu bar's height.
    build_widgets(setup);
    apply_size(load_window_state(m_state_folder, m_config));
    connect_signals();
    std::string uri = std::string(page_origin) + "/" + m_config.page;
    webkit_web_view_load_uri(m_view, uri.c_str());
}

WebWindow::~WebWindow()
{
    // The idle callback holds a bare pointer to this object and must not run after it is gone.
    if (m_leave_source)
        g_source_remove(m_leave_source);
    if (m_window) {
        // Disconnected before the widget is destroyed, so the "destroy" signal cannot call into a
        // half-destroyed object or notify the listener. On this path the state is not saved;
        // destroy() does that.
        g_signal_handlers_disconnect_by_data(m_window, this);
        g_signal_handlers_disconnect_by_data(m_view, this);
        gtk_widget_destroy(m_window);
    }
}

void WebWindow::build_widgets(const WebWindowSetup& setup)
{
    auto manager = adopt(webkit_user_content_manager_new());
    std::string origin_pattern = std::string(page_origin) + "/*";
    // The list limits the script to the application's own pages. Together with the top-frame
    // setting this keeps the token out of other origins and of embedded frames. The start of the
    // document is chosen so that the bridge is there before the page's scripts run.
    const char* allowed[] = { origin_pattern.c_str(), nullptr };
    std::string source = bridge_script_for(setup.bridge_script, m_config.label, m_token);
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
    webkit_user_content_manager_add_script(manager.get(), script);
    webkit_user_script_unref(script);

    // The context and the content manager can be set only while the view is constructed, hence
    // g_object_new with properties. The view holds its own reference to the manager.
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", setup.context, "user-content-manager",
        manager.get(), "is-controlled-by-automation", setup.automation ? TRUE : FALSE, nullptr));

    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(m_window), m_config.title.c_str());
    m_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(m_window), m_box);
    // m_width is still 0 here, so this call adds the bar without resizing the window; apply_size
    // does that afterwards.
    set_menu_bar(setup.menu_bar);
    // Packed from the end so that a menu bar added later with pack_start still lands above the
    // page.
    gtk_box_pack_end(GTK_BOX(m_box), GTK_WIDGET(m_view), TRUE, TRUE, 0);
}

// Replaces the menu bar, or removes it when given null. The window must still exist.
void WebWindow::set_menu_bar(GtkWidget* menu_bar)
{
    if (m_menu_bar) {
        // The accelerator group is looked up through the old bar, so it has to be detached before
        // that bar is destroyed.
        gtk_window_remove_accel_group(GTK_WINDOW(m_window), menu_bar_accelerators(m_menu_bar));
        gtk_widget_destroy(m_menu_bar);
    }
    m_menu_bar = menu_bar;
    if (m_menu_bar) {
        gtk_window_add_accel_group(GTK_WINDOW(m_window), menu_bar_accelerators(m_menu_bar));
        gtk_box_pack_start(GTK_BOX(m_box), m_menu_bar, FALSE, FALSE, 0);
        // The window may already be on screen, and a new child stays invisible until it is shown.
        gtk_widget_show_all(m_menu_bar);
    }
    // A bar added to a shown window must not take its height from the page.
    if (m_width > 0 && !m_maximized && !m_fullscreen)
        fit_page_size();
}

int WebWindow::menu_height() const
{
    // The natural height of the bar, or 0 when there is none.
    int height = 0;
    if (m_menu_bar)
        gtk_widget_get_preferred_height(m_menu_bar, nullptr, &height);
    return height;
}

// The configured sizes are those of the page; the menu bar comes on top.
void WebWindow::fit_page_size()
{
    // With a page of 800 by 600 and a menu bar 30 high, the window becomes 800 by 630, and a
    // minimum page height of 400 becomes 430. The limits are computed again here because a new
    // menu bar can have another height.
    int menu = menu_height();
    gtk_window_resize(GTK_WINDOW(m_window), m_width, m_height + menu);
    GdkGeometry limits {};
    limits.min_width = m_config.min_width;
    limits.min_height = m_config.min_height + menu;
    // A maximum of 0 or less means no limit. The maximum hint is set in either case, so G_MAXSHORT
    // stands in for it.
    limits.max_width = m_config.max_width > 0 ? m_config.max_width : G_MAXSHORT;
    limits.max_height = m_config.max_height > 0 ? m_config.max_height + menu : G_MAXSHORT;
    auto hints = static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE);
    gtk_window_set_geometry_hints(GTK_WINDOW(m_window), nullptr, &limits, hints);
}

void WebWindow::apply_size(std::optional<WindowState> saved)
{
    // Without a saved state, a default one is fitted to the configuration.
    WindowState state = saved.value_or(clamp_window_state({}, m_config));
    // Set before fit_page_size, which reads these fields.
    m_width = state.width;
    m_height = state.height;
    gtk_window_set_default_size(GTK_WINDOW(m_window), state.width, state.height + menu_height());
    fit_page_size();

    // The window is moved only when both coordinates are known; otherwise the window manager
    // places it.
    if (state.x && state.y)
        gtk_window_move(GTK_WINDOW(m_window), *state.x, *state.y);
    gtk_window_set_decorated(GTK_WINDOW(m_window), state.decorated);
    // Asked for after the normal size is set, so that leaving the maximised state has a size to
    // return to.
    if (state.maximized)
        gtk_window_maximize(GTK_WINDOW(m_window));
    if (state.fullscreen)
        gtk_window_fullscreen(GTK_WINDOW(m_window));
    m_start_hidden = !state.visible;
}

// Every handler gets `this` as its data, and the destructor finds the connections by that value on
// these two widgets. A handler connected to another object, or with other data, would not be
// disconnected there.
void WebWindow::connect_signals()
{
    g_signal_connect(m_window, "delete-event", G_CALLBACK(Signals::delete_event), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(Signals::destroyed), this);
    g_signal_connect(m_window, "window-state-event", G_CALLBACK(Signals::state_changed), this);
    g_signal_connect(m_view, "size-allocate", G_CALLBACK(Signals::view_allocated), this);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(Signals::decide_policy), this);
    g_signal_connect(m_view, "create", G_CALLBACK(Signals::create), this);
    g_signal_connect(m_view, "print", G_CALLBACK(Signals::print), this);
    g_signal_connect(m_view, "close", G_CALLBACK(Signals::close), this);
    g_signal_connect(m_view, "user-message-received", G_CALLBACK(Signals::user_message), this);
    g_signal_connect(m_view, "drag-motion", G_CALLBACK(Signals::drag_motion), this);
    g_signal_connect(m_view, "drag-leave", G_CALLBACK(Signals::drag_leave), this);
    g_signal_connect(m_view, "drag-drop", G_CALLBACK(Signals::drag_drop), this);
    g_signal_connect(m_view, "drag-data-received", G_CALLBACK(Signals::drag_data_received), this);
}

void WebWindow::report_drag(WindowEvent::Kind kind, std::vector<std::string> paths)
{
    WindowEvent event { label(), kind, std::move(paths) };
    m_listener.window_event(event);
}

GtkWindow* WebWindow::window() const
{
    return m_window ? GTK_WINDOW(m_window) : nullptr;
}

void WebWindow::show()
{
    if (!m_window)
        return;
    gtk_widget_show_all(m_window);
    // A window saved as hidden uses up its first show(): its children become visible but the
    // window itself is hidden again. The next show() leaves it on screen.
    if (m_start_hidden) {
        m_start_hidden = false;
        gtk_widget_hide(m_window);
    }
}

void WebWindow::present()
{
    if (!m_window)
        return;
    gtk_window_deiconify(GTK_WINDOW(m_window));
    gtk_widget_show_all(m_window);
    gtk_window_present(GTK_WINDOW(m_window));
}

void WebWindow::print()
{
    if (m_view)
        run_print(webkit_print_operation_new(m_view), window(), m_print_to_pdf);
}

void WebWindow::set_title(const std::string& title)
{
    if (m_window)
        gtk_window_set_title(GTK_WINDOW(m_window), title.c_str());
}

void WebWindow::toggle_maximize()
{
    if (!m_window)
        return;
    // The field is not changed here; it follows the window-state-event, as the window manager
    // decides whether the request is granted.
    if (m_maximized)
        gtk_window_unmaximize(GTK_WINDOW(m_window));
    else
        gtk_window_maximize(GTK_WINDOW(m_window));
}

void WebWindow::request_close()
{
    if (!m_window)
        return;
    // Calling the handler does not destroy anything by itself, as GTK would after the signal, so
    // that step is added here. If the listener already destroyed the window, destroy() finds a
    // null pointer and returns.
    if (!Signals::delete_event(m_window, nullptr, this))
        destroy();
}

void WebWindow::destroy()
{
    if (!m_window)
        return;
    // Must come first, since destroying the widget clears m_window and save_state then does
    // nothing.
    save_state();
    gtk_widget_destroy(m_window);
}

void WebWindow::run_script(const std::string& script)
{
    // The length -1 means the script is zero-terminated. No callback is given, so the script's
    // result and its errors are dropped.
    if (m_view)
        webkit_web_view_evaluate_javascript(m_view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

WindowState WebWindow::current_state() const
{
    WindowState state;
    // The last normal page size, not the present one: a page of 1000 by 700 maximised to 1920 by
    // 1000 is saved as 1000 by 700 with `maximized` set.
    state.width = m_width;
    state.height = m_height;
    int x = 0;
    int y = 0;
    gtk_window_get_position(GTK_WINDOW(m_window), &x, &y);
    state.x = x;
    state.y = y;
    state.maximized = m_maximized;
    state.fullscreen = m_fullscreen;
    state.visible = gtk_widget_get_visible(m_window);
    state.decorated = gtk_window_get_decorated(GTK_WINDOW(m_window));
    return state;
}

void WebWindow::save_state()
{
    // An empty folder turns saving off. The window check also guards current_state, which reads
    // from the widget without testing it.
    if (!m_window || m_state_folder.empty())
        return;
    // A state that cannot be saved only costs the next start its placement.
    (void)save_window_state(m_state_folder, label(), current_state());
}

} // namespace qb::framework::gtk
