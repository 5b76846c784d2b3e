#include "explorer/windows.h"

#include "util/utf8.h"

#include <future>
#include <memory>
#include <mutex>

namespace qb::explorer {

namespace {

constexpr const char* default_title = "Quillbox";

// Runs `job` on the main thread and waits for its answer. Nothing when the
// loop has ended or drops the job unrun (the promise is then broken). The
// job may capture the caller's locals by reference: the caller waits until
// it has run or has been dropped.
template <class F>
auto on_main_thread(framework::Application& app, F job) -> std::optional<decltype(job())>
{
    using T = decltype(job());
    auto promise = std::make_shared<std::promise<T>>();
    auto answer = promise->get_future();
    if (!app.post([promise, job = std::move(job)]() mutable { promise->set_value(job()); }))
        return std::nullopt;
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return std::nullopt;
    }
}

// Title, unminimise, show and focus of an open window; each step is
// best-effort, as a window manager may ignore any of them.
void bring_forward(framework::Application& app, const framework::WindowConfig& config)
{
    app.set_window_title(config.label, config.title);
    app.show_window(config.label);
}

} // namespace

std::string window_title(const std::optional<std::string>& title)
{
    if (!title || utf8::trim_white_space(*title).empty())
        return default_title;
    return *title;
}

void store_pending_request(ExplorerState& state, std::optional<Json> request)
{
    // Granted before the page can take it: the page reads the path at once.
    if (request)
        explorer_allow_requested_path(state, *request);
    state.pending_request.set(std::move(request));
}

Result<Json> open_explorer_window(framework::Application& app, ExplorerState& state, framework::WindowConfig config,
    const std::optional<std::string>& title, std::optional<Json> request)
{
    // One call at a time: two windows with one label are never built, and
    // each call's store comes before its build or its event.
    std::scoped_lock serial(state.explorer_window_lock);
    config.title = window_title(title);
    auto opened = on_main_thread(app, [&]() -> bool {
        if (app.has_window(config.label)) {
            bring_forward(app, config);
            // Without a request an open page keeps what it has, and an
            // untaken request stays for its next take.
            if (request) {
                store_pending_request(state, std::move(request));
                (void)app.emit_to(config.label, "explorer-request", nullptr);
            }
            return true;
        }
        // A new page starts with exactly this call's request, or none.
        store_pending_request(state, std::move(request));
        if (!app.create_window(config).ok()) {
            (void)state.pending_request.take();
            return false;
        }
        (void)app.post([&app, label = config.label] { app.show_window(label); });
        return true;
    });
    if (!opened || !*opened)
        return Error("WINDOW_FAILED");
    return Json(nullptr);
}

Result<Json> print_document(framework::Application& app, ExplorerState& state, const framework::CallerScope& caller,
    framework::WindowConfig config, std::string html, const std::optional<std::string>& title)
{
    std::scoped_lock serial(state.print_window_lock);
    config.title = window_title(title);
    // The id only lets a failed call remove its own document, not a newer one.
    std::uint64_t id = state.next_print_id.fetch_add(1);
    state.pending_print.set(PendingPrintDocument { id, std::move(html), title.value_or("") });
    auto shown = on_main_thread(app, [&]() -> bool {
        if (app.has_window(config.label)) {
            bring_forward(app, config);
            (void)app.emit_to(config.label, "print-document", nullptr);
            return true;
        }
        return app.create_window(config).ok();
    });
    if (!shown || !*shown) {
        state.pending_print.with([id](std::optional<PendingPrintDocument>& pending) {
            if (pending && pending->id == id)
                pending.reset();
        });
        return Error("PRINT_FAILED");
    }
    (void)app.emit_to(caller.label(), "print-ready", nullptr);
    return Json(nullptr);
}

} // namespace qb::explorer
