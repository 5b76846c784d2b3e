#pragma once

#include "framework/gtk/page_bytes.h"
#include "framework/types.h"
#include "framework/window_state.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace qb::framework::gtk {

class WebWindow;

// What a window reports to the backend that owns it, on the main thread.
class WindowListener {
public:
    virtual ~WindowListener() = default;
    // Close requests, drags and drops; a close request not prevented by the
    // listener destroys the window.
    virtual void window_event(WindowEvent& event) = 0;
    // The window is gone; the listener releases the WebWindow (not during this call).
    virtual void window_destroyed(WebWindow& window) = 0;
};

struct WebWindowSetup {
    WindowConfig config;
    WebKitWebContext* context = nullptr; // shared, outlives the window
    std::string bridge_script; // the injected bridge, without the boot values
    std::filesystem::path state_folder; // window-state files
    bool automation = false;
    GtkWidget* menu_bar = nullptr; // floating; the window takes it, may be null
    // Test builds: printing writes this PDF instead of showing the dialog.
    std::filesystem::path print_to_pdf;
};

// One top-level window with its web view showing an application page. The
// page's command calls are recognised by the window's secret token; the
// bridge is injected into the top frame of the application's pages only.
class WebWindow {
public:
    WebWindow(WebWindowSetup setup, WindowListener& listener);
    ~WebWindow();
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;

    const std::string& label() const { return m_config.label; }
    const std::string& token() const { return m_token; }
    WebKitWebView* view() const { return m_view; }
    // Request bodies the page handed over beside its requests.
    page_bytes::HandedBodies& handed_bodies() { return m_handed_bodies; }
    GtkWindow* window() const;
    bool alive() const { return m_window != nullptr; }

    void show();
    void present();
    void set_title(const std::string& title);
    void toggle_maximize();
    // A close request through the listener, as the window manager's close button.
    void request_close();
    // Destroys the window now (saving its state first).
    void destroy();
    void set_menu_bar(GtkWidget* menu_bar);
    void run_script(const std::string& script);
    // Prints the page through the system print dialog (what the page's
    // window.print() does as well).
    void print();

private:
    struct Signals;
    void build_widgets(const WebWindowSetup& setup);
    void apply_size(std::optional<WindowState> saved);
    int menu_height() const;
    void fit_page_size();
    void connect_signals();
    WindowState current_state() const;
    void save_state();
    void report_drag(WindowEvent::Kind kind, std::vector<std::string> paths);

    WindowConfig m_config;
    std::string m_token;
    std::filesystem::path m_state_folder;
    std::filesystem::path m_print_to_pdf;
    WindowListener& m_listener;
    GtkWidget* m_window = nullptr; // owned by GTK's toplevel list until destroyed
    GtkWidget* m_box = nullptr;
    GtkWidget* m_menu_bar = nullptr;
    WebKitWebView* m_view = nullptr; // child of m_box
    page_bytes::HandedBodies m_handed_bodies;
    bool m_dragging = false;
    bool m_leave_pending = false;
    bool m_awaiting_drop = false;
    unsigned m_leave_source = 0;
    bool m_start_hidden = false;
    bool m_maximized = false;
    bool m_fullscreen = false;
    int m_width = 0;
    int m_height = 0;

    friend struct Signals;
};

// The bridge as injected into one window: the boot values (label, token)
// followed by the bridge script, which reads and removes them.
std::string bridge_script_for(const std::string& bridge_script, const std::string& label, const std::string& token);

// A fresh secret token for one window's bridge (hex of 32 random bytes).
std::string new_window_token();

} // namespace qb::framework::gtk
