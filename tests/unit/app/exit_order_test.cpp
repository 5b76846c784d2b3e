#include "app_harness.h"

#include "support/scratch_dir.h"
#include "util/random.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace qb;
using qb::test::AppHarness;
using qb::test::ScratchDir;
using namespace std::chrono_literals;

namespace {

const std::string password = "exit order password";

// Mail that does not compress, so that sealing and restoring take a while.
void write_random_mail(const std::filesystem::path& folder, int files, std::size_t bytes_each)
{
    std::filesystem::create_directories(folder / "INBOX");
    std::vector<std::uint8_t> bytes(bytes_each);
    for (int i = 1; i <= files; ++i) {
        fill_random(bytes);
        std::ofstream(folder / "INBOX" / (std::to_string(i) + ".eml"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

Json seal_args(const std::filesystem::path& source, const std::filesystem::path& vault)
{
    return { { "sourceDir", source.string() }, { "outputPath", vault.string() }, { "password", password },
        { "sourceEmail", "a@example.org" }, { "folders", Json::array() } };
}

} // namespace

// The exit order with work in flight: the restore reaches its stop point
// (its partial folder removed, as any failed restore), the vault write
// finishes within the wind-down, and nothing touches the application after
// it is gone (the sanitizers watch this test).
TEST(ExitOrder, QuitWhileARestoreAndAVaultWriteRun)
{
    ScratchDir dir;
    write_random_mail(dir / "backup-big", 24, 2 << 20);
    write_random_mail(dir / "backup-small", 2, 4096);
    std::filesystem::create_directory(dir / "restored");
    // The stop points, not the deadline, are under test here: a loaded
    // machine gets the time it needs (the next test covers the deadline).
    AppHarness harness({ "quillbox" }, 60s);
    auto sealed
        = harness.invoke("main", "create_encrypted_archive", seal_args(dir / "backup-big", dir / "Big.qbvault"));
    ASSERT_EQ(sealed.kind, framework::Answer::Kind::value) << sealed.value;

    std::promise<framework::Answer> restored;
    harness.backend().invoke("main", "decrypt_encrypted_archive",
        Json { { "vaultPath", (dir / "Big.qbvault").string() }, { "outputDir", (dir / "restored").string() },
            { "password", password } },
        [&](framework::Answer answer) { restored.set_value(std::move(answer)); });
    // The exit request is queued right behind both calls: each is running
    // (the restore still deriving its key) when the stop is asked for.
    std::promise<framework::Answer> written;
    harness.backend().invoke("main", "create_encrypted_archive", seal_args(dir / "backup-small", dir / "Small.qbvault"),
        [&](framework::Answer answer) { written.set_value(std::move(answer)); });
    harness.backend().request_exit();

    EXPECT_EQ(harness.exit_code(), 0);
    EXPECT_TRUE(harness.root().settled());
    EXPECT_EQ(harness.root().tasks.running(), 0u);
    // Both answered before the exit finished.
    auto restore_answer = restored.get_future();
    auto write_answer = written.get_future();
    ASSERT_EQ(restore_answer.wait_for(0s), std::future_status::ready);
    ASSERT_EQ(write_answer.wait_for(0s), std::future_status::ready);
    auto restore = restore_answer.get();
    EXPECT_EQ(restore.kind, framework::Answer::Kind::rejected);
    EXPECT_NE(restore.value.get<std::string>().find("Restore stopped"), std::string::npos) << restore.value;
    EXPECT_TRUE(std::filesystem::is_empty(dir / "restored"));
    EXPECT_EQ(write_answer.get().kind, framework::Answer::Kind::value);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "Small.qbvault"));
}

// A task that cannot stop in time: the exit waits no longer than the
// wind-down and says so, and the task still finds the root alive.
TEST(ExitOrder, WindDownHasADeadline)
{
    ScratchDir home;
    qb::test::ScopedEnv data_home("XDG_DATA_HOME", home.path().string());
    qb::test::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", home.path().string());
    auto root = std::make_unique<app::AppRoot>(std::make_unique<framework::HeadlessBackend>(), home / "data",
        std::make_unique<keychain::FileKeyStore>(home / "keys"), std::vector<std::string> { "quillbox" });
    std::promise<void> release;
    auto released = release.get_future().share();
    root->after_setup = [&](framework::Application& app) -> Result<void> {
        root->tasks.spawn([released, &root] {
            released.wait();
            (void)root->app.emit("late", nullptr); // the loop is gone: refused, not a crash
        });
        return app.exit(0);
    };
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(root->run(200ms), 0);
    // The start and a 200 ms wind-down, however slow the machine; not the task's end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 60s) << "the exit waited for the task";
    EXPECT_FALSE(root->settled());
    EXPECT_TRUE(root->tasks.stop_token().stop_requested());
    release.set_value();
    EXPECT_TRUE(root->tasks.wait_idle(test::wait_limit));
}
