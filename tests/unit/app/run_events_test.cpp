/*
 * Exercises how the application ends, closes windows, takes in opened files and handles dropped
 * paths. A test usually sets the shared state under harness.root() directly (the job, the quit
 * flags, the temporary files), then injects an event through the backend and looks at the exit
 * code, the events sent or the files left. Window calls go through on_loop, and settle() comes
 * before reading the effects of an event that does not end the run.
 */
#include "app_harness.h"

#include "support/environment.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>

using namespace qb;
using qb::test::AppHarness;
using qb::test::ScratchDir;
using namespace std::chrono_literals;

namespace {

// must_confirm follows from the other three: a job is running or unsaved, and the quit is not
// confirmed yet.
struct QuitCase {
    bool running;
    bool unsaved;
    bool confirmed;
    bool must_confirm;
};

// Sleeps far longer than a test takes, so a child found dead was killed and did not finish by
// itself.
runtime::Child start_sleeper()
{
    runtime::ProcessOptions options;
    options.argv = { "sleep", "600" };
    return runtime::Child::spawn(options).release_value();
}

} // namespace

TEST(RunEvents, QuitGuardTable)
{
    const QuitCase cases[] = {
        { false, false, false, false },
        { true, false, false, true },
        { false, true, false, true },
        { true, true, false, true },
        { true, true, true, false },
        { false, true, true, false },
    };
    for (const auto& c : cases) {
        AppHarness harness;
        // Nothing clears this flag again, so the row that is running and confirmed exits only
        // after the full wind-down.
        jobs::current_job_handle(harness.root().job)->running = c.running;
        harness.root().quit.unsaved_job = c.unsaved;
        harness.root().quit.confirmed = c.confirmed;
        harness.backend().request_exit();
        // That no exit happens can only be seen by waiting, so those rows use a short limit; the
        // others keep the default one.
        auto code = c.must_confirm ? harness.exit_code(300ms) : harness.exit_code();
        EXPECT_EQ(!code.has_value(), c.must_confirm);
        auto asked = harness.events_named("quit-requested");
        if (c.must_confirm) {
            ASSERT_EQ(asked.size(), 1u);
            // The payload is the running flag, not the reason for asking: an unsaved job that is
            // no longer running sends false.
            EXPECT_EQ(asked[0].payload, Json(c.running));
        } else {
            EXPECT_TRUE(asked.empty());
        }
    }
}

TEST(RunEvents, ClosingMainWhileAJobRunsKeepsItOpenUntilConfirmed)
{
    AppHarness harness;
    auto job = jobs::current_job_handle(harness.root().job);
    job->running = true;
    harness.backend().request_close("main");
    harness.settle();
    EXPECT_TRUE(harness.on_loop([&] { return harness.app().has_window("main"); }));
    EXPECT_EQ(harness.events_named("quit-requested").size(), 1u);

    // Confirming ends the run: the job is told to stop, its child is killed
    // and the token files are deleted.
    job->child = start_sleeper();
    // Noted now because the process is probed by number after the child has been reaped.
    pid_t pid = job->child->pid();
    ScratchDir temp;
    qb::test::write_text(temp / "quillbox-token-1", "secret");
    harness.root().temp_files.add({ temp / "quillbox-token-1" });
    // With the job no longer running the exit has no wind-down to wait for, yet it must still set
    // the stop flag and kill the child left in the slot.
    job->running = false;

    auto answer = harness.invoke("main", "confirm_quit");
    EXPECT_EQ(answer.kind, framework::Answer::Kind::value);
    EXPECT_EQ(harness.exit_code(), 0);
    EXPECT_TRUE(job->stop_flag->load());
    EXPECT_FALSE(std::filesystem::exists(temp / "quillbox-token-1"));
    // Reaping has to come before the probe: signal 0 sends nothing and only tests whether the
    // process exists, and an unreaped zombie would still count as existing.
    EXPECT_TRUE(job->child->wait().ok());
    EXPECT_NE(::kill(pid, 0), 0);
}

TEST(RunEvents, ExitGivesUpOnAChildSlotHeldElsewhere)
{
    AppHarness harness;
    auto job = jobs::current_job_handle(harness.root().job);
    ScratchDir temp;
    qb::test::write_text(temp / "token", "secret");
    harness.root().temp_files.add({ temp / "token" });
    // Holds the child slot for the whole exit. The clean-up must give up on the lock instead of
    // blocking, and still delete the token file. Being declared after the harness, the lock is
    // released before the harness is torn down.
    std::unique_lock held(job->child_mutex);
    harness.backend().request_exit();
    EXPECT_EQ(harness.exit_code(), 0);
    EXPECT_FALSE(std::filesystem::exists(temp / "token"));
}

TEST(RunEvents, OpenedArchivesAreQueuedOnce)
{
    ScratchDir dir;
    qb::test::write_text(dir / "a.qbvault", "x");
    qb::test::write_text(dir / "B.QBVAULT", "x");
    qb::test::write_text(dir / "doc.pdf", "x");
    AppHarness harness;
    // Of the four URLs two are queued: the suffix matches in either case, while the PDF and the
    // https address are left out. The batch sends one event, not one per archive, and the queue
    // keeps the order given.
    harness.backend().open_urls({ "file://" + (dir / "a.qbvault").string(), "file://" + (dir / "doc.pdf").string(),
        "https://example.org/x.qbvault", "file://" + (dir / "B.QBVAULT").string() });
    harness.settle();
    EXPECT_EQ(harness.events_named("open-file").size(), 1u);
    auto taken = harness.invoke("main", "take_opened_files");
    EXPECT_EQ(taken.value, (Json { (dir / "a.qbvault").string(), (dir / "B.QBVAULT").string() }));
    // Taking the list empties it, so a second call gets an empty array and no archive is opened
    // twice.
    EXPECT_EQ(harness.invoke("main", "take_opened_files").value, Json::array());

    // A batch without an archive sends no event, so the count stays at one.
    harness.backend().open_urls({ "file://" + (dir / "doc.pdf").string() });
    harness.settle();
    EXPECT_EQ(harness.events_named("open-file").size(), 1u);
}

TEST(RunEvents, LaunchArchivesWaitForThePage)
{
    ScratchDir dir;
    qb::test::write_text(dir / "m.qbvault", "x");
    AppHarness harness({ "quillbox", (dir / "m.qbvault").string() });
    EXPECT_EQ(harness.invoke("main", "take_opened_files").value, Json { (dir / "m.qbvault").string() });
}

TEST(RunEvents, DestroyingMainTakesTheOtherWindowsAlong)
{
    AppHarness harness;
    harness.on_loop([&] {
        for (const char* label : { "explorer", "print" }) {
            framework::WindowConfig config;
            config.label = label;
            ASSERT_TRUE(harness.app().create_window(config).ok());
        }
    });
    harness.backend().request_close("explorer");
    EXPECT_FALSE(harness.on_loop([&] { return harness.app().has_window("explorer"); }));
    // The print window is still open at this point, so the exit shows that closing main is enough
    // to end the run.
    harness.backend().request_close("main");
    EXPECT_EQ(harness.exit_code(), 0);
}

// The windows' capabilities decide which drops grant a folder: the print
// window (mail content) and windows outside the table grant nothing.
TEST(RunEvents, DroppedPathsBecomeReadableInTheExplorer)
{
    struct Case {
        const char* label;
        bool grants;
    };
    // Labels are matched exactly: "Main" is a different window from "main" and grants nothing.
    const Case cases[]
        = { { "print", false }, { "other", false }, { "Main", false }, { "explorer", true }, { "main", true } };
    ScratchDir dir;
    AppHarness harness;
    for (const auto& c : cases) {
        auto folder = dir / c.label;
        std::filesystem::create_directory(folder);
        harness.on_loop([&] {
            framework::WindowConfig config;
            config.label = c.label;
            (void)harness.app().create_window(config); // main exists already
        });
        harness.backend().drop_paths(c.label, { folder.string(), (dir / "missing").string() });
        harness.settle();
        auto roots = harness.root().explorer.allowed_roots.copy();
        // Granted roots are stored in resolved form, so the folder is made canonical too before it
        // is looked up.
        bool granted = std::ranges::find(roots, std::filesystem::canonical(folder).string()) != roots.end();
        EXPECT_EQ(granted, c.grants) << c.label;
    }
    // One root each from explorer and main; the missing path dropped along with every folder added
    // none.
    EXPECT_EQ(harness.root().explorer.allowed_roots.copy().size(), 2u);
}

// A job that winds down on its stop flag (an export finishing the message it
// writes) is waited for: the exit ends only after the job has stopped, and
// only then are the temporary files deleted.
TEST(RunEvents, ExitWaitsForARunningJobToWindDown)
{
    ScratchDir temp;
    qb::test::write_text(temp / "quillbox-token-2", "secret");
    AppHarness harness;
    auto job = jobs::current_job_handle(harness.root().job);
    job->running = true;
    harness.root().temp_files.add({ temp / "quillbox-token-2" });
    std::atomic<bool> token_seen_at_stop = false;
    // Plays the export: it polls the stop flag that the exit sets, then works on for 300 ms, well
    // inside the two-second wind-down.
    std::thread export_task([&, job] {
        while (!job->stop_flag->load())
            std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(300ms); // the message being written
        token_seen_at_stop = std::filesystem::exists(temp / "quillbox-token-2");
        qb::test::write_text(temp / "consistent", "done");
        // Must come last: once this is false the exit may go on to delete the token, so the check
        // and the write above have to be done by then.
        job->running = false;
    });
    // Confirmed beforehand, as the running job would otherwise turn the exit request into a
    // question.
    harness.root().quit.confirmed = true;
    harness.backend().request_exit();
    EXPECT_EQ(harness.exit_code(), 0);
    EXPECT_FALSE(job->running.load());
    EXPECT_TRUE(std::filesystem::exists(temp / "consistent"));
    EXPECT_TRUE(token_seen_at_stop.load());
    EXPECT_FALSE(std::filesystem::exists(temp / "quillbox-token-2"));
    // The thread uses this test's locals by reference, so it has to end before they do; destroying
    // a joinable thread would also terminate the process.
    export_task.join();
}

// A job that never stops does not hold the exit for longer than its wind-down.
TEST(RunEvents, ExitGivesUpOnAJobThatDoesNotStop)
{
    AppHarness harness;
    auto job = jobs::current_job_handle(harness.root().job);
    job->running = true;
    harness.root().quit.confirmed = true;
    auto started = std::chrono::steady_clock::now();
    harness.backend().request_exit();
    EXPECT_EQ(harness.exit_code(), 0);
    // The lower bound shows that the exit did wait for the job, the upper one that it stopped
    // waiting.
    auto waited = std::chrono::steady_clock::now() - started;
    // The two-second wind-down, and not ten times as long.
    EXPECT_GE(waited, 1900ms);
    EXPECT_LT(waited, 20s);
}

// confirm_quit when the loop is already gone: the exit clean-up still runs
// (the child is stopped, token files are deleted) and the process ends with 0.
TEST(RunEventsDeathTest, ConfirmQuitWithoutALoopCleansUpAndEnds)
{
    ScratchDir dir;
    qb::test::ScopedEnv data_home("XDG_DATA_HOME", dir.path().string());
    qb::test::write_text(dir / "quillbox-token-3", "secret");
    // The block runs in a child process, so its results come back through the exit code and files
    // such as sleeper.pid. after_setup ends the loop at once, so run() has returned before
    // confirm_quit is called. Should confirm_quit return instead of ending the process, the status
    // is 3 and the test fails.
    EXPECT_EXIT(
        {
            app::AppRoot root(std::make_unique<framework::HeadlessBackend>(), dir / "data",
                std::make_unique<keychain::FileKeyStore>(dir / "keys"), { "quillbox" });
            root.after_setup = [](framework::Application& app) { return app.exit(0); };
            (void)root.run();
            auto job = jobs::current_job_handle(root.job);
            job->child = start_sleeper();
            qb::test::write_text(dir / "sleeper.pid", std::to_string(job->child->pid()));
            root.temp_files.add({ dir / "quillbox-token-3" });
            (void)app::confirm_quit(root); // the loop has ended: the fallback exit
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(std::filesystem::exists(dir / "quillbox-token-3"));
    auto pid = std::stoi(qb::test::read_text(dir / "sleeper.pid"));
    // Killed: gone, or a zombie waiting for whoever adopted it.
    std::string state;
    // If the process is gone the file does not open and state stays empty, which counts as killed.
    if (std::ifstream stat("/proc/" + std::to_string(pid) + "/stat"); stat) {
        std::string line;
        std::getline(stat, line);
        // The state letter follows the command name in parentheses. The name may contain a
        // parenthesis itself, so the last one is searched: "812 (sleep) Z 1" gives "Z".
        state = line.substr(line.rfind(')') + 2, 1);
    }
    EXPECT_TRUE(state.empty() || state == "Z") << state;
}
