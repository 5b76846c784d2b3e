#pragma once

#include "framework/backend.h"
#include "framework/capabilities.h"
#include "framework/event_emitter.h"
#include "framework/menu.h"
#include "framework/plugins/core_plugins.h"
#include "framework/responder.h"
#include "framework/types.h"
#include "util/result.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qb::framework {

// One command call from a page, handed to the invoke handler on the main
// thread once the caller's window may call the name. `caller` is resolved
// from the window's label as the backend knows it, never a value the page
// chose.
struct CommandCall {
    CallerScope caller;
    std::string command;
    CommandBody body;
    Responder responder;
    // Members the page gave twice, per top-level argument; the argument
    // readers refuse such an argument with "duplicate field `…`".
    std::map<std::string, std::string> repeated;
};

// Run events: an exit request (preventable), the exit itself (last event),
// any window event, documents opened with the application.
using RunEvent = std::variant<ExitRequest*, ExitEvent, WindowEvent*, OpenedEvent*>;

// The web-view application: windows showing the pages, the command channel
// and events. It owns the backend; all its methods that touch windows run on
// the main thread, except post(), exit(), emit() and emit_to(), which any
// thread may call.
class Application final : public EventEmitter, private BackendHost {
public:
    struct Handlers {
        // Takes the call (returns true and answers through the responder, now
        // or later) or leaves it (false: the call is refused as not found).
        std::function<bool(Application&, CommandCall&)> invoke;
        // Runs once when the loop is ready, before any window or command event.
        std::function<Result<void>(Application&)> setup;
        std::function<void(Application&, WindowEvent&)> window_event;
        std::function<void(Application&, RunEvent)> run_event;
        // The system opener behind "opener|open_url" and "opener|open_path",
        // with the application's own rules for links and folders; called on
        // the blocking pool. Absent: the operation is refused.
        std::function<Result<void>(const std::string& url)> open_url;
        std::function<Result<void>(const std::string& path)> open_path;
    };

    // `capabilities` says what each window may reach; it must outlive the
    // application (a static table).
    Application(std::unique_ptr<Backend> backend, Handlers handlers, CapabilityTable capabilities);
    ~Application() override;

    // Runs the event loop; returns the exit code. A set-up failure writes its
    // text to standard error and ends the loop with code 1.
    int run();

    Result<void> create_window(const WindowConfig& config);
    bool has_window(std::string_view label) const;
    void close_window(std::string_view label);
    void destroy_window(std::string_view label);
    void show_window(std::string_view label);
    void set_window_title(std::string_view label, std::string_view title);
    Result<void> set_menu(const MenuModel& menu);

    // Asks the loop to end with `code` (an exit request carrying the code,
    // then the exit). Fails when the loop is no longer running.
    Result<void> exit(int code);
    // Runs `job` on the main thread.
    bool post(std::function<void()> job);

    Result<void> emit(std::string_view event, const Json& payload) override;
    Result<void> emit_to(std::string_view label, std::string_view event, const Json& payload) override;

    Backend& backend() { return *m_backend; }

    // What the window `label` may reach, from the capability table; nothing
    // for a label without an entry. Commands and window events alike decide
    // by it, never by comparing labels.
    std::optional<CallerScope> caller_scope(std::string_view label) const;

private:
    void on_ipc_request(const std::string& label, IpcRequest request, Responder responder) override;
    void on_window_event(WindowEvent& event) override;
    void on_exit_requested(ExitRequest& request) override;
    void on_opened(OpenedEvent& event) override;

    void handle_plugin(const CallerScope& caller, const std::string& operation, CommandBody body, Responder responder);
    void finish_exit(int code);
    void deliver_everywhere(const std::string& event, const Json& payload);

    std::unique_ptr<Backend> m_backend;
    Handlers m_handlers;
    CapabilityTable m_capabilities;
    CorePlugins m_plugins;
    bool m_exiting = false;
};

} // namespace qb::framework
