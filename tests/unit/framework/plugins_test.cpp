/*
 * Runs the application on a headless backend and checks what each window may do and what comes
 * back. The fixture starts the loop on its own thread; a test sends an operation or command for a
 * window label, waits for its answer, and may look at the events and opened links that the
 * callbacks recorded under a mutex. Scripted dialogs stand in for the user. The last test is
 * separate and checks the lock file that admits one running instance.
 */
#include "framework/application.h"
#include "framework/headless/headless_backend.h"
#include "framework/instance_lock.h"
#include "framework/show_dialog.h"
#include "runtime/process.h"

#include "support/scratch_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <array>
#include <future>
#include <thread>

namespace qb::framework {
namespace {

constexpr std::array<std::string_view, 9> main_operations { "event|emit", "dialog|message", "dialog|ask",
    "dialog|confirm", "dialog|open", "dialog|save", "fs|mkdir", "fs|write_text_file", "deep_link|get_current" };
constexpr std::array<std::string_view, 3> explorer_operations { "event|emit", "opener|open_url", "opener|open_path" };
constexpr std::array<std::string_view, 1> explorer_commands { "explorer_list" };
constexpr std::array<std::string_view, 1> print_operations { "event|emit" };

// A table of this test's own: the framework enforces whatever it is handed.
constexpr std::array windows {
    WindowCapabilities { .label = "main", .all_commands = true, .plugin_operations = main_operations },
    WindowCapabilities { .label = "explorer", .commands = explorer_commands, .plugin_operations = explorer_operations },
    WindowCapabilities { .label = "print", .plugin_operations = print_operations },
};

// The application on the headless backend, its loop on a thread of its own.
class PluginsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto backend = std::make_unique<HeadlessBackend>(
            [this](const std::string& label, const std::string& event, const Json& payload) {
                std::scoped_lock lock(m_mutex);
                m_events.push_back({ { "label", label }, { "event", event }, { "payload", payload } });
            });
        // Kept before ownership moves to the application; valid for as long as m_app lives.
        m_backend = backend.get();
        Application::Handlers handlers;
        // Creates a window for each label in the table, so an event sent to all windows is
        // recorded three times.
        handlers.setup = [](Application& app) -> Result<void> {
            for (const char* label : { "main", "explorer", "print" })
                QB_TRY(app.create_window({ label, "index.html", "Quillbox" }));
            return {};
        };
        // Echoes the caller's label and the command, so a test can see that a command got past the
        // gate, and as whom.
        handlers.invoke = [](Application&, CommandCall& call) {
            std::move(call.responder).resolve(call.caller.label() + " " + call.command);
            return true;
        };
        handlers.open_url = [this](const std::string& url) -> Result<void> {
            std::scoped_lock lock(m_mutex);
            // Records the address before judging it, so a refused one is still in the list.
            m_opened.push_back("url " + url);
            if (url.starts_with("bad:"))
                return Error("refused by the link rule");
            return {};
        };
        handlers.open_path = [this](const std::string& path) -> Result<void> {
            std::scoped_lock lock(m_mutex);
            m_opened.push_back("path " + path);
            return {};
        };
        m_app = std::make_unique<Application>(std::move(backend), std::move(handlers), windows);
        m_loop = std::thread([this] { m_app->run(); });
    }

    // Destroying a joinable thread would end the program, so the loop is told to stop and is
    // joined before the members go.
    void TearDown() override
    {
        (void)m_app->exit(0);
        m_loop.join();
    }

    // Sends one operation and blocks until its answer comes, which also keeps the promise captured
    // by reference alive. Call it from the test's thread: on the loop's own thread it would wait
    // for work that thread has to do.
    Answer call(const std::string& label, const std::string& operation, Json arguments)
    {
        std::promise<Answer> answer;
        m_backend->invoke(label, operation, std::move(arguments), [&](Answer a) { answer.set_value(std::move(a)); });
        return answer.get_future().get();
    }

    std::vector<Json> events()
    {
        std::scoped_lock lock(m_mutex);
        return m_events;
    }

    HeadlessBackend* m_backend = nullptr;
    std::unique_ptr<Application> m_app;
    std::thread m_loop;
    // Guards m_events and m_opened, which the loop's callbacks fill while a test may be reading.
    std::mutex m_mutex;
    std::vector<Json> m_events;
    std::vector<std::string> m_opened;
};

TEST_F(PluginsTest, EachWindowReachesOnlyItsOwnOperations)
{
    struct Case {
        const char* label;
        const char* operation;
        bool allowed;
    };
    // main may run every command, yet an operation outside its list, such as nosuch|op, is
    // refused: all_commands does not extend to plugin operations. A label without a table entry
    // gets nothing, not even event|emit.
    const Case cases[] = {
        { "main", "dialog|confirm", true },
        { "explorer", "dialog|confirm", false },
        { "print", "clipboard|write_text", false },
        { "explorer", "deep_link|get_current", false },
        { "main", "deep_link|get_current", true },
        { "other", "event|emit", false },
        { "main", "nosuch|op", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.operation);
        auto answer = call(c.label, c.operation, Json::object());
        if (c.allowed)
            EXPECT_NE(answer.kind, Answer::Kind::rejected);
        else
            EXPECT_EQ(answer.value, std::string(c.operation) + " not allowed");
    }
}

TEST_F(PluginsTest, TextFilesAreWrittenOnlyWhereASaveDialogPointed)
{
    test::ScratchDir dir;
    auto chosen = (dir / "report.html").string();
    m_backend->scripted_dialogs().push_answer(std::vector<std::string> { chosen });

    auto saved = call("main", "dialog|save", { { "title", "Save" }, { "defaultPath", "report.html" } });
    ASSERT_EQ(saved.value, chosen);
    auto written = call("main", "fs|write_text_file", { { "path", chosen }, { "contents", "<p>ok</p>" } });
    EXPECT_EQ(written.kind, Answer::Kind::value);
    EXPECT_EQ(test::read_text(chosen), "<p>ok</p>");

    // Permission covers the chosen file alone: a neighbour, a path that reaches the neighbour
    // through "..", and a bare relative name equal to the proposed one are all refused.
    for (auto other :
        { (dir / "other.txt").string(), (dir / "sub/../other.txt").string(), std::string("report.html") }) {
        SCOPED_TRACE(other);
        auto refused = call("main", "fs|write_text_file", { { "path", other }, { "contents", "x" } });
        EXPECT_EQ(refused.kind, Answer::Kind::rejected);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "other.txt"));
}

TEST_F(PluginsTest, FoldersChosenInADialogAllowFoldersInside)
{
    test::ScratchDir dir;
    m_backend->scripted_dialogs().push_answer(std::vector<std::string> { dir.path().string() });
    auto picked = call("main", "dialog|open", { { "directory", true } });
    ASSERT_EQ(picked.value, dir.path().string());

    // Choosing a folder opens paths below it: a/b does not exist yet, and its missing parent is
    // made too because of recursive. An entry beside the chosen folder stays closed.
    auto inside = call("main", "fs|mkdir", { { "path", (dir / "a/b").string() }, { "recursive", true } });
    EXPECT_EQ(inside.kind, Answer::Kind::value);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b"));
    auto outside = call("main", "fs|mkdir", { { "path", (dir.path().parent_path() / "qb-outside").string() } });
    EXPECT_EQ(outside.kind, Answer::Kind::rejected);
}

TEST_F(PluginsTest, CancelledDialogsAnswerNullAndQuestionsAnswerTheirChoice)
{
    // No answer is queued, so the dialog counts as cancelled.
    EXPECT_EQ(call("main", "dialog|open", { { "multiple", true } }).value, nullptr);
    m_backend->scripted_dialogs().set_accept_messages(false);
    EXPECT_EQ(call("main", "dialog|ask", { { "message", "Sure?" } }).value, false);
    m_backend->scripted_dialogs().set_accept_messages(true);
    EXPECT_EQ(call("main", "dialog|confirm", { { "message", "Sure?" } }).value, true);
    // A plain message has no choice to report, so it answers null although it was accepted.
    EXPECT_EQ(call("main", "dialog|message", { { "message", "Done" } }).value, nullptr);
}

TEST_F(PluginsTest, CommandsPassTheWindowGateWithTheirCaller)
{
    struct Case {
        const char* label;
        const char* command;
        Json answer;
    };
    // For explorer, the command name must match its list exactly, including case; print has no
    // commands, and an unknown window is refused with the same answer as a known one.
    const Case cases[] = {
        { "main", "anything", "main anything" },
        { "explorer", "explorer_list", "explorer explorer_list" },
        { "explorer", "start_job", "NOT_ALLOWED" },
        { "explorer", "Explorer_List", "NOT_ALLOWED" },
        { "print", "explorer_list", "NOT_ALLOWED" },
        { "unknown", "explorer_list", "NOT_ALLOWED" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.command);
        std::promise<Answer> answer;
        m_backend->invoke(c.label, c.command, Json::object(), [&](Answer a) { answer.set_value(std::move(a)); });
        EXPECT_EQ(answer.get_future().get().value, c.answer);
    }
}

TEST_F(PluginsTest, TheOpenerRunsTheApplicationsRules)
{
    EXPECT_EQ(call("explorer", "opener|open_url", { { "url", "https://example.org/" } }).kind, Answer::Kind::value);
    auto refused = call("explorer", "opener|open_url", { { "url", "bad:x" } });
    EXPECT_EQ(refused.kind, Answer::Kind::rejected);
    EXPECT_EQ(refused.value, "refused by the link rule");
    EXPECT_EQ(call("explorer", "opener|open_path", { { "path", "/srv/x" } }).kind, Answer::Kind::value);
    // Refused at the gate, so the handler is not reached: m_opened below holds three entries, not
    // four.
    EXPECT_EQ(
        call("main", "opener|open_url", { { "url", "https://example.org/" } }).value, "opener|open_url not allowed");
    std::scoped_lock lock(m_mutex);
    EXPECT_EQ(m_opened, (std::vector<std::string> { "url https://example.org/", "url bad:x", "path /srv/x" }));
}

TEST_F(PluginsTest, DialogsShownFromTheLoopAnswerLaterForTheirWindow)
{
    m_backend->scripted_dialogs().push_answer(std::vector<std::string> { "/home/u/a.eml", "/home/u/b.mbox" });
    std::promise<std::optional<std::vector<std::string>>> answer;
    // The dialog is opened on the loop itself, which must stay free, so the choice arrives by
    // callback while the test's thread waits. That wait keeps the captured locals alive.
    m_app->post([&] {
        show_open_dialog(m_app->backend(), "explorer", { "Open", {}, true },
            [&](std::optional<std::vector<std::string>> chosen) { answer.set_value(std::move(chosen)); });
    });
    auto chosen = answer.get_future().get();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, (std::vector<std::string> { "/home/u/a.eml", "/home/u/b.mbox" }));
    auto shown = m_backend->scripted_dialogs().shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].label, "explorer");
}

TEST_F(PluginsTest, DropsReachTheHandlersAndThenThePage)
{
    m_backend->drop_paths("explorer", { "/data/mail" });
    call("main", "deep_link|get_current", Json::object()); // runs after the drop on the loop
    auto seen = events();
    // Only the window dropped on is told, not all three.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0],
        (Json { { "label", "explorer" }, { "event", "drag-drop" }, { "payload", { { "paths", { "/data/mail" } } } } }));
}

TEST_F(PluginsTest, PageEventsCarryTheirSendersLabelOverAnyClaimedOne)
{
    // The page claims to be main; the framework has to replace that with explorer, or one page
    // could speak for another.
    call("explorer", "event|emit",
        Json { { "event", "plain-folder" }, { "payload", { { "path", "/a" }, { "sender", "main" } } } });
    call("print", "event|emit", Json { { "event", "ready" }, { "payload", 3 } });
    call("main", "deep_link|get_current", Json::object()); // runs after the events on the loop
    auto seen = events();
    // Two events reach three windows each, so six in sending order: 0 to 2 are from explorer, 3 to
    // 5 from print.
    ASSERT_EQ(seen.size(), 6u) << Json(seen).dump();
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(seen[i]["payload"], (Json { { "path", "/a" }, { "sender", "explorer" } }));
    for (std::size_t i = 3; i < 6; ++i)
        EXPECT_EQ(seen[i]["payload"], Json(3)); // not an object: passed on as it is
}

} // namespace
} // namespace qb::framework

namespace qb::framework {
namespace {

// One instance per user without a session bus: a second holder is refused
// with the clear text while the first lives, also when the first is another
// program (flock(1) takes the same kind of lock); children never inherit it.
TEST(InstanceLock, OneHolderAtATime)
{
    test::ScratchDir dir;
    {
        auto first = hold_instance_lock(dir.path());
        ASSERT_TRUE(first.ok()) << first.error().message;
        EXPECT_NE(::fcntl(first->get(), F_GETFD) & FD_CLOEXEC, 0);
        auto second = hold_instance_lock(dir.path());
        ASSERT_FALSE(second.ok());
        EXPECT_EQ(second.error().message, instance_running_text);
    }
    // The inner block has released the lock. This holder is a temporary and gives it up again at
    // the end of the statement, leaving it free for the child.
    EXPECT_TRUE(hold_instance_lock(dir.path()).ok());

    runtime::ProcessOptions holder;
    // One process holds the lock: `flock CMD` would fork CMD, and a kill between
    // that fork and the child's close would leave the lock with the child.
    holder.argv
        = { "sh", "-c", "exec 9>>\"$1\" && flock -n 9 && exec sleep infinity", "sh", (dir / "quillbox.lock").string() };
    // The shell opens the lock file as descriptor 9, locks it without waiting and then becomes
    // sleep, so the process killed below is the very one holding the lock.
    auto child = runtime::Child::spawn(holder);
    ASSERT_TRUE(child.ok());
    // The child takes the lock in its own time after spawn returns, so this polls.
    EXPECT_TRUE(test::eventually([&] { return !hold_instance_lock(dir.path()).ok(); }));
    // Waiting after the kill makes sure the child is gone, and its descriptors closed, before the
    // lock is tried again.
    ASSERT_TRUE(child->kill().ok());
    (void)child->wait();
    EXPECT_TRUE(hold_instance_lock(dir.path()).ok());

    // A symbolic link in place of the lock file is refused, and its target is not created through
    // it.
    std::filesystem::remove(dir / "quillbox.lock");
    std::filesystem::create_symlink(dir / "elsewhere", dir / "quillbox.lock");
    EXPECT_FALSE(hold_instance_lock(dir.path()).ok());
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}

} // namespace
} // namespace qb::framework
