#pragma once

#include "framework/backend.h"
#include "framework/headless/scripted_dialogs.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qb::framework {

// A backend without a display, for tests and the qb-invoke tool: windows
// are plain records, events delivered to a page go to `event_sink`, and the
// test drives the application through invoke() and the request methods. The
// loop runs on the thread that calls run_loop().
class HeadlessBackend final : public Backend {
public:
    using EventSink = std::function<void(const std::string& label, const std::string& event, const Json& payload)>;

    explicit HeadlessBackend(EventSink event_sink = nullptr);

    // Simulated page and user actions; callable from any thread, carried out
    // on the loop. `on_answer` is called on whatever thread answers.
    void invoke(std::string label, std::string command, CommandBody body, std::function<void(Answer)> on_answer);
    void request_close(std::string label);
    void request_exit();
    void drop_paths(std::string label, std::vector<std::string> paths);
    void open_urls(std::vector<std::string> urls);
    // While set, building a window fails (a platform that cannot make one).
    void refuse_new_windows(bool refuse) { m_refuse_windows = refuse; }

    void attach(BackendHost& host) override { m_host = &host; }
    Result<void> create_window(const WindowConfig& config) override;
    bool has_window(std::string_view label) const override;
    void close_window(std::string_view label) override;
    void destroy_window(std::string_view label) override;
    void show_window(std::string_view label) override;
    void set_window_title(std::string_view label, std::string_view title) override;
    Result<void> set_menu(const MenuModel& menu) override;
    Result<void> deliver_event(std::string_view label, std::string_view event, const Json& payload) override;
    std::vector<std::string> window_labels() const override;
    bool post(std::function<void()> job) override;
    int run_loop(std::function<void()> ready) override;
    void quit_loop(int code) override;

    Dialogs* dialogs() override { return &m_dialogs; }
    ScriptedDialogs& scripted_dialogs() { return m_dialogs; }

    // Read on the loop thread (or after it ended).
    const MenuModel& menu() const { return m_menu; }
    std::string window_title(std::string_view label) const;
    // How often the window was shown and brought to the front.
    int times_shown(std::string_view label) const;

private:
    struct Window {
        WindowConfig config;
        std::string title;
        int shown = 0;
    };
    Window* find(std::string_view label);
    const Window* find(std::string_view label) const;
    void destroy(std::vector<Window>::iterator window);

    BackendHost* m_host = nullptr;
    EventSink m_event_sink;
    std::vector<Window> m_windows;
    MenuModel m_menu;
    ScriptedDialogs m_dialogs;
    std::atomic<bool> m_refuse_windows = false;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_running = false;
    bool m_ended = false;
    int m_exit_code = 0;
};

} // namespace qb::framework
