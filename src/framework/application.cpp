/*
 * Connects the windowing backend with the program's handlers and decides which page requests reach
 * them. The constructor attaches the object to the backend, which then reports page requests,
 * window events and exit requests through the on_ methods. A page request first needs a capability
 * entry for its window, then permission for the name, and only then goes to the invoke handler,
 * the plugins or the backend. Events and exits started through emit, emit_to and exit are posted
 * to the event loop and run there later. m_exiting is shared by the exit paths so that shutdown
 * happens once.
 */
#include "framework/application.h"

#include <cstdio>
#include <fmt/format.h>

namespace qb::framework {

namespace {

constexpr const char* not_allowed = "NOT_ALLOWED";

} // namespace

// Members are initialised in the order of their declaration, so m_backend and m_handlers must be
// declared before m_plugins, which is built from them. The backend is attached last, when every
// member it could reach through a callback exists.
Application::Application(std::unique_ptr<Backend> backend, Handlers handlers, CapabilityTable capabilities)
    : m_backend(std::move(backend))
    , m_handlers(std::move(handlers))
    , m_capabilities(capabilities)
    , m_plugins(*m_backend, { m_handlers.open_url, m_handlers.open_path })
{
    m_backend->attach(*this);
}

Application::~Application() = default;

// Setup runs inside the loop, so it can already create windows and post jobs. If it fails, its
// message goes to stderr, the windows are destroyed and the loop is told to quit with code 1.
int Application::run()
{
    return m_backend->run_loop([this] {
        if (!m_handlers.setup)
            return;
        auto ready = m_handlers.setup(*this);
        if (!ready.ok()) {
            std::fprintf(stderr, "%s\n", ready.error().message.c_str());
            std::fflush(stderr);
            for (const auto& label : m_backend->window_labels())
                m_backend->destroy_window(label);
            // Makes later exit requests return at once. This path does not go through finish_exit,
            // so run_event gets no ExitEvent for a failed setup.
            m_exiting = true;
            m_backend->quit_loop(1);
        }
    });
}

Result<void> Application::create_window(const WindowConfig& config)
{
    return m_backend->create_window(config);
}
bool Application::has_window(std::string_view label) const
{
    return m_backend->has_window(label);
}
void Application::close_window(std::string_view label)
{
    m_backend->close_window(label);
}
void Application::destroy_window(std::string_view label)
{
    m_backend->destroy_window(label);
}
void Application::show_window(std::string_view label)
{
    m_backend->show_window(label);
}
void Application::set_window_title(std::string_view label, std::string_view title)
{
    m_backend->set_window_title(label, title);
}
Result<void> Application::set_menu(const MenuModel& menu)
{
    // A menu the backend refuses returns here and leaves the plugins' about data as it was.
    QB_TRY(m_backend->set_menu(menu));
    m_plugins.set_about(menu.about);
    return {};
}

bool Application::post(std::function<void()> job)
{
    return m_backend->post(std::move(job));
}

// Success means only that the request was queued; the run_event handler can still prevent the exit
// when the job runs.
Result<void> Application::exit(int code)
{
    bool posted = m_backend->post([this, code] {
        // Tested in the job and not before posting: of two queued exits, the first to finish sets
        // the flag and the second does nothing.
        if (m_exiting)
            return;
        ExitRequest request { code };
        if (m_handlers.run_event)
            m_handlers.run_event(*this, &request);
        if (!request.prevented)
            finish_exit(code);
    });
    if (!posted)
        return Error("the event loop is not running");
    return {};
}

void Application::finish_exit(int code)
{
    // Set before the handler and the window teardown, so an exit request that either of them
    // raises is ignored instead of starting a second shutdown.
    m_exiting = true;
    // Sent while the windows still exist, and without a way to prevent the exit.
    if (m_handlers.run_event)
        m_handlers.run_event(*this, ExitEvent { code });
    for (const auto& label : m_backend->window_labels())
        m_backend->destroy_window(label);
    m_backend->quit_loop(code);
}

void Application::deliver_everywhere(const std::string& event, const Json& payload)
{
    // A failed delivery is ignored so that the remaining windows still get the event.
    for (const auto& label : m_backend->window_labels())
        (void)m_backend->deliver_event(label, event, payload);
}

Result<void> Application::emit(std::string_view event, const Json& payload)
{
    // The job owns copies of the name and payload, as the caller's view and reference may be gone
    // by the time it runs.
    if (!m_backend->post([this, name = std::string(event), payload] { deliver_everywhere(name, payload); }))
        return Error("the event loop is not running");
    return {};
}

Result<void> Application::emit_to(std::string_view label, std::string_view event, const Json& payload)
{
    bool posted = m_backend->post([this, target = std::string(label), name = std::string(event), payload] {
        (void)m_backend->deliver_event(target, name, payload);
    });
    if (!posted)
        return Error("the event loop is not running");
    return {};
}

// Nothing for a window without a capability entry; on_ipc_request then rejects whatever it asks
// for.
std::optional<CallerScope> Application::caller_scope(std::string_view label) const
{
    const WindowCapabilities* window = find_window(m_capabilities, label);
    if (!window)
        return std::nullopt;
    return CallerScope(std::string(label), *window);
}

// The responder is moved along exactly one path, to a rejection, a plugin or the invoke handler,
// so no branch may go on using it after handing it over.
void Application::on_ipc_request(const std::string& label, IpcRequest request, Responder responder)
{
    auto scope = caller_scope(label);
    bool plugin = request.target == IpcRequest::Target::plugin;
    if (!scope) {
        std::move(responder).reject(plugin ? fmt::format("{} not allowed", request.name) : std::string(not_allowed));
        return;
    }
    CallerScope caller = std::move(*scope);
    if (plugin) {
        handle_plugin(caller, request.name, std::move(request.body), std::move(responder));
        return;
    }
    // The gate comes before the lookup: a window learns nothing about names
    // it may not call.
    if (!caller.may_call(request.name)) {
        std::move(responder).reject(not_allowed);
        return;
    }
    CommandCall call { std::move(caller), request.name, std::move(request.body), std::move(responder),
        std::move(request.repeated) };
    // A handler that returns false must leave call.responder unused, because the rejection below
    // is sent through it.
    bool taken = m_handlers.invoke && m_handlers.invoke(*this, call);
    if (!taken)
        std::move(call.responder).reject(fmt::format("Command {} not found", call.command));
}

// Permission is checked before the arguments, so a refused window gets the same answer whatever it
// sent. Operations starting with "event|" are handled here; others are offered to m_plugins first
// and then to the backend.
void Application::handle_plugin(
    const CallerScope& caller, const std::string& operation, CommandBody body, Responder responder)
{
    const std::string& label = caller.label();
    if (!caller.may_use(operation)) {
        std::move(responder).reject(fmt::format("{} not allowed", operation));
        return;
    }
    const Json* arguments = std::get_if<Json>(&body);
    if (!arguments) {
        std::move(responder).reject(fmt::format("invalid args for {}: expected a JSON object", operation));
        return;
    }
    if (!operation.starts_with("event|")) {
        // When run returns false it must have left the responder untouched, since the backend
        // answers through it next.
        if (!m_plugins.run(label, operation, *arguments, responder))
            m_backend->run_plugin(label, operation, *arguments, std::move(responder));
        return;
    }
    auto event = arguments->value("event", std::string());
    auto payload = arguments->value("payload", Json(nullptr));
    // A page's event names the window that sent it, set here so that no page
    // can speak for another; receivers that accept an event from one window
    // only check it.
    if (payload.is_object())
        payload["sender"] = label;
    if (event.empty()) {
        std::move(responder).reject(fmt::format("invalid args for {}: missing event", operation));
        return;
    }
    if (operation == "event|emit") {
        // Delivered directly, not posted as in emit, so delivery has been attempted before the
        // request resolves. A failed delivery does not turn the answer into a rejection.
        deliver_everywhere(event, payload);
    } else if (operation == "event|emit_to") {
        (void)m_backend->deliver_event(arguments->value("target", std::string()), event, payload);
    } else {
        std::move(responder).reject(fmt::format("Command {} not found", operation));
        return;
    }
    std::move(responder).resolve(nullptr);
}

namespace {

// The page's own events for a drag over its window (after the handlers, so
// dropped paths are already readable when the page hears of them).
const char* drag_event_name(WindowEvent::Kind kind)
{
    // Without a default case the compiler can warn when a new kind is not listed here. A null
    // result means that the page is sent nothing.
    switch (kind) {
    case WindowEvent::Kind::drag_enter:
        return "drag-enter";
    case WindowEvent::Kind::drag_over:
        return "drag-over";
    case WindowEvent::Kind::drag_leave:
        return "drag-leave";
    case WindowEvent::Kind::drag_drop:
        return "drag-drop";
    case WindowEvent::Kind::close_requested:
    case WindowEvent::Kind::destroyed:
        break;
    }
    return nullptr;
}

} // namespace

void Application::on_window_event(WindowEvent& event)
{
    if (m_handlers.window_event)
        m_handlers.window_event(*this, event);
    if (m_handlers.run_event)
        m_handlers.run_event(*this, &event);
    if (const char* name = drag_event_name(event.kind))
        (void)m_backend->deliver_event(event.label, name, Json { { "paths", event.paths } });
}

// The same steps as the job in exit, but run at once in the backend's call. A request without a
// code ends with 0.
void Application::on_exit_requested(ExitRequest& request)
{
    if (m_exiting)
        return;
    if (m_handlers.run_event)
        m_handlers.run_event(*this, &request);
    if (!request.prevented)
        finish_exit(request.code.value_or(0));
}

void Application::on_opened(OpenedEvent& event)
{
    if (m_handlers.run_event)
        m_handlers.run_event(*this, &event);
}

} // namespace qb::framework
