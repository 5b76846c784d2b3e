#pragma once

#include "framework/dialogs.h"
#include "framework/ipc_request.h"
#include "framework/menu.h"
#include "framework/responder.h"
#include "framework/types.h"
#include "util/result.h"

#include <functional>
#include <string>
#include <string_view>

namespace qb::framework {

// What a backend reports to the application layer. Every call comes on the
// main thread.
class BackendHost {
public:
    virtual ~BackendHost() = default;
    // A page sent a request on the command channel (already checked to come
    // from our bridge in the top frame of an in-app page).
    virtual void on_ipc_request(const std::string& label, IpcRequest request, Responder responder) = 0;
    virtual void on_window_event(WindowEvent& event) = 0;
    // The user or the system asks to quit (no code).
    virtual void on_exit_requested(ExitRequest& request) = 0;
    virtual void on_opened(OpenedEvent& event) = 0;
};

// The platform under the application layer: GTK + WebKitGTK for the real
// program, an in-memory one for tests. GTK and WebKit are only touched on the
// main thread; post() is the one way other threads reach it.
class Backend {
public:
    virtual ~Backend() = default;

    virtual void attach(BackendHost& host) = 0;
    virtual Result<void> create_window(const WindowConfig& config) = 0;
    virtual bool has_window(std::string_view label) const = 0;
    // Asks the window to close (a preventable close request).
    virtual void close_window(std::string_view label) = 0;
    // Destroys it at once, without a close request.
    virtual void destroy_window(std::string_view label) = 0;
    virtual void show_window(std::string_view label) = 0;
    virtual void set_window_title(std::string_view label, std::string_view title) = 0;
    // Installs the menu in every window, now and later; a model that cannot
    // be built is refused and changes nothing.
    virtual Result<void> set_menu(const MenuModel& menu) = 0;
    // Delivers an event to one window's page; fails when the window is gone.
    virtual Result<void> deliver_event(std::string_view label, std::string_view event, const Json& payload) = 0;
    virtual std::vector<std::string> window_labels() const = 0;

    // Runs `job` on the main thread; callable from any thread. False when the
    // loop has ended.
    virtual bool post(std::function<void()> job) = 0;
    // Runs the loop; `ready` is called once on the main thread before any
    // window or command event. Returns the exit code given to quit_loop().
    virtual int run_loop(std::function<void()> ready) = 0;
    virtual void quit_loop(int code) = 0;

    // Native dialogs; null when the backend has none. Main thread only.
    virtual Dialogs* dialogs() { return nullptr; }
    // A framework operation that needs the platform ("<plugin>|<operation>":
    // window handling, clipboard, print, user folders), already allowed for
    // the window. Main thread; answers through `responder`, now or later.
    virtual void run_plugin(
        const std::string& label, const std::string& operation, const Json& arguments, Responder responder)
    {
        (void)label;
        (void)arguments;
        std::move(responder).reject("Command " + operation + " not found");
    }
};

} // namespace qb::framework
