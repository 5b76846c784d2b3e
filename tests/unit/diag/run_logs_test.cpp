#include "diag/run_logs.h"

#include "support/environment.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

using namespace qb;
using qb::test::ScopedEnv;
using qb::test::ScratchDir;

namespace {

std::vector<std::string> numbered_lines(std::size_t count)
{
    std::vector<std::string> lines;
    for (std::size_t i = 1; i <= count; ++i)
        lines.push_back(fmt::format("line {}", i));
    return lines;
}

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A private application folder for the test.
struct RunLogsTest : ::testing::Test {
    ScratchDir home;
    ScopedEnv data_home { "XDG_DATA_HOME", home.path().string() };
    jobs::JobSlot state;

    void set_job_output(std::vector<std::string> log_lines, std::vector<std::string> debug_log)
    {
        jobs::current_job_handle(state)->progress.with([&](jobs::JobProgress& progress) {
            progress.log_lines = std::move(log_lines);
            progress.debug_log = std::move(debug_log);
        });
    }
};

} // namespace

TEST(RunLogJobWord, KeepsTwelveAsciiLettersAndDigits)
{
    const std::pair<const char*, const char*> cases[] = {
        { "migration", "migration" },
        { "", "job" },
        { "!! ??", "job" },
        { "ÄÖÜ", "job" },
        { "abcdefghijklmnopq", "abcdefghijkl" },
        { "Back up/ZIP!", "BackupZIP" },
    };
    for (auto [mode, word] : cases)
        EXPECT_EQ(diag::run_log_job_word(mode), word) << mode;
}

TEST(RunLogContent, KeepsTheFirstAndLastTenThousandOfLongBodies)
{
    auto whole = split_lines(diag::run_log_content({ "Header" }, numbered_lines(20000)));
    ASSERT_EQ(whole.size(), 2u + 20000u);
    EXPECT_EQ(whole[1], std::string(40, '-'));
    EXPECT_EQ(whole.back(), "line 20000");

    auto cut = split_lines(diag::run_log_content({ "Header" }, numbered_lines(20001)));
    ASSERT_EQ(cut.size(), 2u + 20001u);
    EXPECT_EQ(cut[2 + 9999], "line 10000");
    EXPECT_EQ(cut[2 + 10000], "\u2026 1 lines left out \u2026");
    EXPECT_EQ(cut[2 + 10001], "line 10002");
    EXPECT_EQ(cut.back(), "line 20001");
}

TEST_F(RunLogsTest, SavesMaskedHeaderAndDebugLog)
{
    set_job_output({ "recent" }, { "first", "password=hunter2", "last" });
    auto path = diag::save_run_log(state, { "Job: migration", "token: abc" }, "migration");
    ASSERT_TRUE(path.ok()) << path.error().message;
    std::string file = path.value().get<std::string>();
    EXPECT_TRUE(std::filesystem::path(file).filename().string().starts_with("run-"));
    EXPECT_TRUE(file.ends_with("-migration.log"));
    EXPECT_EQ(qb::test::read_text(file),
        "Job: migration\ntoken: [REDACTED]\n" + std::string(40, '-') + "\nfirst\npassword=[REDACTED]\nlast\n");
}

TEST_F(RunLogsTest, FallsBackToRecentLinesWithoutDebugLog)
{
    set_job_output({ "recent" }, {});
    auto path = diag::save_run_log(state, {}, "backup");
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(qb::test::read_text(path.value().get<std::string>()), std::string(40, '-') + "\nrecent\n");
    EXPECT_EQ(diag::get_debug_log(state), Json::array());
}

TEST_F(RunLogsTest, MasksPasswordsBearerAndOAuthTokens)
{
    set_job_output({},
        {
            "login password=hunter2",
            "Authorization: Bearer ya29.a0AfH6SMBx",
            "--oauthaccesstoken1 ya29.zzz",
        });
    auto path = diag::save_run_log(state, {}, "migration");
    ASSERT_TRUE(path.ok());
    auto text = qb::test::read_text(path.value().get<std::string>());
    for (const char* secret : { "hunter2", "ya29.a0AfH6SMBx", "ya29.zzz" })
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    EXPECT_EQ(text,
        std::string(40, '-')
            + "\nlogin password=[REDACTED]\nAuthorization: Bearer [REDACTED]\n"
              "--oauthaccesstoken? [REDACTED]\n");
}

TEST_F(RunLogsTest, TwentyFiveSavesLeaveTheNewestTwenty)
{
    for (int i = 1; i <= 25; ++i)
        ASSERT_TRUE(diag::save_run_log(state, {}, fmt::format("job{:02}", i)).ok());
    auto logs = diag::list_run_logs(diag::logs_dir());
    ASSERT_EQ(logs.size(), 20u);
    // The last save has the latest time stamp and, within its second, the
    // greatest job word: it is the newest.
    EXPECT_TRUE(logs.back().filename().string().ends_with("-job25.log"));
}

TEST_F(RunLogsTest, KeepsTheTwentyNewestAndNothingElseIsTouched)
{
    auto dir = diag::logs_dir();
    for (int i = 0; i < 20; ++i)
        qb::test::write_text(dir / fmt::format("run-20000101-0000{:02}-old.log", i), "old");
    qb::test::write_text(dir / "notes.txt", "mine");
    ASSERT_TRUE(diag::save_run_log(state, {}, "x").ok());

    auto logs = diag::list_run_logs(dir);
    ASSERT_EQ(logs.size(), 20u);
    EXPECT_EQ(logs.front().filename(), "run-20000101-000001-old.log");
    EXPECT_TRUE(std::filesystem::exists(dir / "notes.txt"));
}

TEST_F(RunLogsTest, NewestRunLogIsNullWithoutAReadableLog)
{
    EXPECT_TRUE(diag::newest_run_log().is_null());
    qb::test::write_text(diag::logs_dir() / "run-1-a.log", "older");
    qb::test::write_text(diag::logs_dir() / "run-2-a.log", "newer");
    EXPECT_EQ(diag::newest_run_log(), "newer");
    qb::test::write_text(diag::logs_dir() / "run-3-a.log", "\xff\xfe");
    EXPECT_TRUE(diag::newest_run_log().is_null());
}

TEST_F(RunLogsTest, SaveFailsWhenTheLogsFolderCannotBeCreated)
{
    qb::test::write_text(home / "com.quillbox.app", "a file where the folder belongs");
    auto saved = diag::save_run_log(state, {}, "x");
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(saved.error().message.starts_with("Create log folder: ")) << saved.error().message;
}

TEST_F(RunLogsTest, OpenLogsFolderReportsTheOpenerFailure)
{
    qb::test::FakeOpener failing(4);
    auto opened = diag::open_logs_folder();
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().message, "Could not open folder: xdg-open exited with status 4");
    EXPECT_EQ(failing.calls(), std::vector<std::string> { diag::logs_dir().string() });
}
