#include "framework/application.h"
#include "framework/dialog_wait.h"
#include "framework/headless/headless_backend.h"

#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace qb::framework {
namespace {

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
        m_backend = backend.get();
        Application::Handlers handlers;
        handlers.setup = [](Application& app) -> Result<void> {
            for (const char* label : { "main", "explorer", "print" })
                QB_TRY(app.create_window({ label, "index.html", "Quillbox" }));
            return {};
        };
        m_app = std::make_unique<Application>(std::move(backend), std::move(handlers));
        m_loop = std::thread([this] { m_app->run(); });
    }

    void TearDown() override
    {
        (void)m_app->exit(0);
        m_loop.join();
    }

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
    std::mutex m_mutex;
    std::vector<Json> m_events;
};

TEST_F(PluginsTest, EachWindowReachesOnlyItsOwnOperations)
{
    struct Case {
        const char* label;
        const char* operation;
        bool allowed;
    };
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

    auto inside = call("main", "fs|mkdir", { { "path", (dir / "a/b").string() }, { "recursive", true } });
    EXPECT_EQ(inside.kind, Answer::Kind::value);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b"));
    auto outside = call("main", "fs|mkdir", { { "path", (dir.path().parent_path() / "qb-outside").string() } });
    EXPECT_EQ(outside.kind, Answer::Kind::rejected);
}

TEST_F(PluginsTest, CancelledDialogsAnswerNullAndQuestionsAnswerTheirChoice)
{
    EXPECT_EQ(call("main", "dialog|open", { { "multiple", true } }).value, nullptr);
    m_backend->scripted_dialogs().set_accept_messages(false);
    EXPECT_EQ(call("main", "dialog|ask", { { "message", "Sure?" } }).value, false);
    m_backend->scripted_dialogs().set_accept_messages(true);
    EXPECT_EQ(call("main", "dialog|confirm", { { "message", "Sure?" } }).value, true);
    EXPECT_EQ(call("main", "dialog|message", { { "message", "Done" } }).value, nullptr);
}

TEST_F(PluginsTest, OnlyWebAndMailAddressesGoToTheOpener)
{
    for (const char* url : { "file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "" }) {
        SCOPED_TRACE(url);
        EXPECT_EQ(call("main", "opener|open_url", { { "url", url } }).kind, Answer::Kind::rejected);
    }
    EXPECT_EQ(call("main", "opener|open_path", { { "path", "relative/file" } }).kind, Answer::Kind::rejected);
}

TEST_F(PluginsTest, DialogsWaitedForFromAWorkerThreadShowForTheirWindow)
{
    m_backend->scripted_dialogs().push_answer(std::vector<std::string> { "/home/u/a.eml", "/home/u/b.mbox" });
    auto chosen = std::async(std::launch::async, [this] {
        return wait_for_open_dialog(m_app->backend(), "explorer", { "Open", {}, true });
    }).get();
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
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0],
        (Json { { "label", "explorer" }, { "event", "drag-drop" }, { "payload", { { "paths", { "/data/mail" } } } } }));
}

} // namespace
} // namespace qb::framework
