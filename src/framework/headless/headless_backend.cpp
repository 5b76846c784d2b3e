/*
 * Plays the part of a desktop without showing anything: windows are records in a vector, and user
 * actions are jobs in a queue. Calls such as invoke, request_close and drop_paths only post a job;
 * run_loop takes the jobs one by one, in order, and they call the host. The mutex covers the
 * queue, the end flag and the exit code but not the windows, so window functions belong on the
 * loop's thread. After quit_loop new jobs are refused and waiting ones are discarded.
 */
#include "framework/headless/headless_backend.h"
#include "framework/memory_file.h"

#include <algorithm>

namespace qb::framework {

namespace {

// The bytes of an answer the command put into a memory file, read into the
// answer: the headless backend hands answers over in memory.
Answer with_bytes_in_memory(Answer answer)
{
    if (!answer.sealed)
        return answer;
    // The buffer gets its full size first, because read_whole fills existing memory. A failed read
    // turns the answer into a rejection, so the caller still gets a reply.
    Bytes bytes(answer.sealed->size);
    if (!read_whole(answer.sealed->file.get(), bytes.data(), bytes.size()))
        return Answer::rejected("internal error: the answer's bytes cannot be read");
    return Answer::resolved_bytes(std::move(bytes));
}

} // namespace

HeadlessBackend::HeadlessBackend(EventSink event_sink)
    : m_event_sink(std::move(event_sink))
{
}

void HeadlessBackend::invoke(
    std::string label, std::string command, CommandBody body, std::function<void(Answer)> on_answer)
{
    post([this, label = std::move(label), command = std::move(command), body = std::move(body),
             on_answer = std::move(on_answer)]() mutable {
        // Framework operations are named "<plugin>|<operation>"; commands never hold a "|".
        auto target = command.find('|') == std::string::npos ? IpcRequest::Target::command : IpcRequest::Target::plugin;
        IpcRequest request { target, std::move(command), std::move(body) };
        // The caller's callback is wrapped so that an answer in a memory file is read before it is
        // passed on.
        m_host->on_ipc_request(label, std::move(request), Responder([on_answer = std::move(on_answer)](Answer answer) {
            on_answer(with_bytes_in_memory(std::move(answer)));
        }));
    });
}

void HeadlessBackend::request_close(std::string label)
{
    post([this, label = std::move(label)] { close_window(label); });
}

void HeadlessBackend::request_exit()
{
    // This only asks the host; the loop itself goes on until quit_loop is called.
    post([this] {
        ExitRequest request;
        m_host->on_exit_requested(request);
    });
}

void HeadlessBackend::drop_paths(std::string label, std::vector<std::string> paths)
{
    post([this, label = std::move(label), paths = std::move(paths)] {
        // Checked when the job runs, not when it is posted, because an earlier job may have closed
        // the window.
        if (!find(label))
            return;
        WindowEvent event { label, WindowEvent::Kind::drag_drop, paths };
        m_host->on_window_event(event);
    });
}

void HeadlessBackend::open_urls(std::vector<std::string> urls)
{
    post([this, urls = std::move(urls)] {
        OpenedEvent event { urls };
        m_host->on_opened(event);
    });
}

Result<void> HeadlessBackend::create_window(const WindowConfig& config)
{
    // Labels are the key for every lookup here, so a second window with the same label is refused.
    if (find(config.label))
        return Error("a window labelled '" + config.label + "' already exists");
    if (m_refuse_windows)
        return Error("the window could not be built");
    m_windows.push_back({ config, config.title, 0 });
    return {};
}

HeadlessBackend::Window* HeadlessBackend::find(std::string_view label)
{
    // The pointer refers into the vector and is good only until a window is added or removed.
    auto window = std::ranges::find(m_windows, label, [](const Window& w) { return std::string_view(w.config.label); });
    return window == m_windows.end() ? nullptr : &*window;
}

const HeadlessBackend::Window* HeadlessBackend::find(std::string_view label) const
{
    return const_cast<HeadlessBackend*>(this)->find(label);
}

bool HeadlessBackend::has_window(std::string_view label) const
{
    return find(label) != nullptr;
}

void HeadlessBackend::close_window(std::string_view label)
{
    if (!find(label))
        return;
    WindowEvent event { std::string(label), WindowEvent::Kind::close_requested };
    m_host->on_window_event(event);
    // The host may have destroyed the window while handling the event. destroy_window looks the
    // label up again and then finds nothing to do.
    if (!event.prevented)
        destroy_window(label);
}

void HeadlessBackend::destroy_window(std::string_view label)
{
    auto window = std::ranges::find(m_windows, label, [](const Window& w) { return std::string_view(w.config.label); });
    if (window != m_windows.end())
        destroy(window);
}

void HeadlessBackend::destroy(std::vector<Window>::iterator window)
{
    // Copied before the erase, which destroys the record that holds it.
    std::string label = window->config.label;
    // Erased before the host is told, so a handler that asks for the window labels no longer sees
    // this one. With two windows open, closing the first sends only `destroyed`; closing the
    // second also sends an exit request, provided the loop is running.
    m_windows.erase(window);
    WindowEvent event { label, WindowEvent::Kind::destroyed };
    m_host->on_window_event(event);
    // As on a desktop: when the last window is gone, the application is asked to quit.
    if (m_windows.empty() && m_running) {
        ExitRequest request;
        m_host->on_exit_requested(request);
    }
}

void HeadlessBackend::set_window_title(std::string_view label, std::string_view title)
{
    if (auto* window = find(label))
        window->title = title;
}

void HeadlessBackend::show_window(std::string_view label)
{
    if (auto* window = find(label))
        ++window->shown;
}

int HeadlessBackend::times_shown(std::string_view label) const
{
    const auto* window = find(label);
    return window ? window->shown : 0;
}

std::string HeadlessBackend::window_title(std::string_view label) const
{
    const auto* window = find(label);
    return window ? window->title : std::string();
}

Result<void> HeadlessBackend::set_menu(const MenuModel& menu)
{
    m_menu = menu;
    return {};
}

Result<void> HeadlessBackend::deliver_event(std::string_view label, std::string_view event, const Json& payload)
{
    if (!find(label))
        return Error("no window labelled '" + std::string(label) + "'");
    // Without a sink the event is dropped and the delivery still counts as successful.
    if (m_event_sink)
        m_event_sink(std::string(label), std::string(event), payload);
    return {};
}

std::vector<std::string> HeadlessBackend::window_labels() const
{
    std::vector<std::string> labels;
    for (const auto& window : m_windows)
        labels.push_back(window.config.label);
    return labels;
}

bool HeadlessBackend::post(std::function<void()> job)
{
    std::scoped_lock lock(m_mutex);
    // The flag is read under the same lock that quit_loop takes, so no job can slip into the queue
    // once the end is set. The caller learns of the refusal through the result.
    if (m_ended)
        return false;
    m_jobs.push_back(std::move(job));
    m_wake.notify_one();
    return true;
}

int HeadlessBackend::run_loop(std::function<void()> ready)
{
    // Set before `ready`, so closing the last window from there already leads to an exit request.
    // Jobs posted before the loop started wait until `ready` has returned.
    m_running = true;
    ready();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_ended || !m_jobs.empty(); });
            // The end goes before waiting jobs: with three jobs queued and the flag set, none of
            // the three runs.
            if (m_ended)
                break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs with the lock released, so that a job can post further jobs or call quit_loop.
        job();
    }
    m_running = false;
    std::scoped_lock lock(m_mutex);
    m_jobs.clear();
    return m_exit_code;
}

void HeadlessBackend::quit_loop(int code)
{
    // May be called from a job or from another thread. A job already running is completed first,
    // and when this is called more than once before the loop returns, the last code counts.
    std::scoped_lock lock(m_mutex);
    m_ended = true;
    m_exit_code = code;
    m_wake.notify_all();
}

} // namespace qb::framework
