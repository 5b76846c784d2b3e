#pragma once

#include "app/app_root.h"
#include "app/dispatcher.h"
#include "app/run_events.h"
#include "app/startup.h"
#include "framework/headless/headless_backend.h"
#include "keychain/file_key_store.h"
#include "support/environment.h"
#include "support/scratch_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace qb::test {

// The application on a headless backend with its real handlers, its loop on
// a thread of its own, its data and temporary folders private to the test.
// Events sent to the pages are recorded.
class AppHarness {
public:
    struct Event {
        std::string label;
        std::string name;
        Json payload;
    };

    // `wind_down` as the program's own; a test that quits with long work in
    // flight may give it more, so a slow machine does not cut the work off.
    explicit AppHarness(
        std::vector<std::string> argv = { "quillbox" }, std::chrono::milliseconds wind_down = app::task_wind_down)
    {
        std::filesystem::create_directory(m_home / "run");
        auto backend = std::make_unique<framework::HeadlessBackend>(
            [this](const std::string& label, const std::string& name, const Json& payload) {
                std::scoped_lock lock(m_mutex);
                m_events.push_back({ label, name, payload });
            });
        m_backend = backend.get();
        m_root = std::make_unique<app::AppRoot>(std::move(backend), m_home / "data",
            std::make_unique<keychain::FileKeyStore>(m_home / "keys"), std::move(argv));
        m_loop = std::async(std::launch::async, [this, wind_down] { return m_root->run(wind_down); });
        on_loop([] {}); // set-up has run
    }

    ~AppHarness()
    {
        if (m_loop.valid()) {
            (void)m_root->app.exit(0);
            m_loop.wait();
        }
    }

    app::AppRoot& root() { return *m_root; }
    framework::HeadlessBackend& backend() { return *m_backend; }
    framework::Application& app() { return m_root->app; }

    // Runs `job` on the loop and waits for it.
    template <class F>
    auto on_loop(F job) -> decltype(job())
    {
        std::packaged_task<decltype(job())()> task(std::move(job));
        auto result = task.get_future();
        m_root->app.post([&task] { task(); });
        return result.get();
    }

    // Waits until the loop has run what is queued now and the events those
    // jobs emitted (an emit is itself a queued job).
    void settle()
    {
        on_loop([] {});
        on_loop([] {});
    }

    framework::Answer invoke(std::string label, std::string command, Json args = Json::object())
    {
        return invoke_body(std::move(label), std::move(command), std::move(args));
    }
    // A raw body with its headers, as the page sends bytes.
    framework::Answer invoke_raw(std::string label, std::string command, framework::RawBody body)
    {
        return invoke_body(std::move(label), std::move(command), std::move(body));
    }

    // The exit code once the loop has ended, or none within `timeout`.
    std::optional<int> exit_code(std::chrono::milliseconds timeout = test::wait_limit)
    {
        if (m_loop.wait_for(timeout) != std::future_status::ready)
            return std::nullopt;
        return m_loop.get();
    }

    std::vector<Event> events()
    {
        std::scoped_lock lock(m_mutex);
        return m_events;
    }
    std::vector<Event> events_named(std::string_view name)
    {
        std::vector<Event> found;
        for (auto& event : events()) {
            if (event.name == name)
                found.push_back(event);
        }
        return found;
    }

private:
    framework::Answer invoke_body(std::string label, std::string command, framework::CommandBody body)
    {
        std::promise<framework::Answer> answer;
        m_backend->invoke(std::move(label), std::move(command), std::move(body),
            [&answer](framework::Answer a) { answer.set_value(std::move(a)); });
        return answer.get_future().get();
    }

    ScratchDir m_home;
    ScopedEnv m_data_home { "XDG_DATA_HOME", (m_home / "data").string() };
    ScopedEnv m_runtime_dir { "XDG_RUNTIME_DIR", (m_home / "run").string() };
    framework::HeadlessBackend* m_backend = nullptr;
    std::unique_ptr<app::AppRoot> m_root;
    std::future<int> m_loop;
    std::mutex m_mutex;
    std::vector<Event> m_events;
};

} // namespace qb::test
