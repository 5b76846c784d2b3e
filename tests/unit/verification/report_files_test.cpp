/*
 * Covers the life of verification report files: writing them under a name that depends on the
 * language, recognising them again by that name, pruning old ones and opening one with the
 * desktop's launcher. Writing, recognition and pruning have to agree on prefix, time stamp and
 * extension, since the name is what marks a file as a report. The tests work on real files in a
 * scratch folder. The opening tests also replace PATH and the working directory of the process and
 * restore both afterwards.
 */
#include "verification/report_files.h"

#include "report_fixtures.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fmt/format.h>
#include <unistd.h>

namespace qb::verification {
namespace {

using ::qb::test::read_text;
using ::qb::test::ScratchDir;
using ::qb::test::write_text;

class ReportFiles : public ::testing::Test {
protected:
    // File names and report text contain times, so the expected names hold only in a fixed zone.
    void SetUp() override { test::use_utc_time_zone(); }
    ScratchDir scratch;
};

TEST_F(ReportFiles, WritesAByteOrderMarkAndTheTextUnderTheLanguagePrefix)
{
    struct Case {
        const char* language;
        const char* file_name;
    };
    // The prefixes use plain ASCII even where the language has accents or umlauts. Chinese has no
    // prefix of its own and shares the English one.
    for (const auto& test : std::vector<Case> {
             { "en", "Verification-report-2024-05-01-1430.txt" },
             { "de", "Pruefbericht-2024-05-01-1430.txt" },
             { "fr", "Rapport-de-verification-2024-05-01-1430.txt" },
             { "es", "Informe-de-verificacion-2024-05-01-1430.txt" },
             { "tr", "Dogrulama-raporu-2024-05-01-1430.txt" },
             { "zh", "Verification-report-2024-05-01-1430.txt" },
         }) {
        SCOPED_TRACE(test.language);
        auto summary = test::eventful_local_summary();
        // Neither "nested" nor the language folder exists yet, so the writer has to create the
        // whole path.
        auto folder = scratch / "nested" / test.language;
        auto context = test::backup_context(test.language);
        auto written = write_verification_report(summary, folder, context);
        ASSERT_TRUE(written.ok()) << written.error().message;

        auto text = build_verification_report(summary, context);
        EXPECT_EQ(written.value(), folder / test.file_name);
        // The byte order mark goes only into the file; the text kept in the summary must equal the
        // built report without it.
        EXPECT_EQ(read_text(written.value()), "\xEF\xBB\xBF" + text);
        EXPECT_EQ(summary.report_path, (folder / test.file_name).string());
        EXPECT_EQ(summary.report_text, text);
    }
}

TEST_F(ReportFiles, LeavesTheSummaryUntouchedWhenTheReportCannotBeWritten)
{
    // A regular file in the middle of the path makes creating the folder fail.
    write_text(scratch / "blocker", "a file where a folder should be");
    auto summary = test::eventful_local_summary();
    auto no_folder = write_verification_report(summary, scratch / "blocker" / "reports", test::backup_context("en"));
    ASSERT_FALSE(no_folder.ok());
    EXPECT_EQ(no_folder.error().message, "Could not create report folder: Not a directory");

    // A directory that occupies the report's own name lets the folder step succeed and the opening
    // of the file fail, which leads to the other message.
    std::filesystem::create_directories(scratch / "reports" / "Verification-report-2024-05-01-1430.txt");
    auto no_file = write_verification_report(summary, scratch / "reports", test::backup_context("en"));
    ASSERT_FALSE(no_file.ok());
    // The cause alone, without the path.
    EXPECT_EQ(no_file.error().message, "Could not write verification report: Is a directory");
    // The directory has to go first, because the symbolic link needs the same name.
    std::filesystem::remove(scratch / "reports" / "Verification-report-2024-05-01-1430.txt");
    write_text(scratch / "victim", "keep me");
    std::filesystem::create_symlink(
        scratch / "victim", scratch / "reports" / "Verification-report-2024-05-01-1430.txt");
    auto planted = write_verification_report(summary, scratch / "reports", test::backup_context("en"));
    ASSERT_FALSE(planted.ok());
    // This is the Linux text for ELOOP, the error for opening a path whose last part is a symbolic
    // link when links are not followed. The link's target therefore keeps its content.
    EXPECT_EQ(planted.error().message, "Could not write verification report: Too many levels of symbolic links");
    EXPECT_EQ(read_text(scratch / "victim"), "keep me");
    // One summary went through all three failed attempts, so these checks cover each of them: path
    // and text are set only after a successful write.
    EXPECT_EQ(summary.report_path, "");
    EXPECT_EQ(summary.report_text, "");
}

TEST_F(ReportFiles, RecognisesEveryLanguagePrefixAndRefusesNearMisses)
{
    struct Case {
        const char* name;
        std::optional<std::string> timestamp;
    };
    // The time stamp is the last 15 bytes of the name without its extension, or all of it when
    // shorter: "Pruefbericht-x" has 14. In the row with the split literal those 15 bytes would
    // begin with the second byte of the umlaut, so the name is refused. The literal is split
    // because the hex escape would otherwise swallow the digits that follow it.
    for (const auto& test : std::vector<Case> {
             { "Pruefbericht-2024-05-01-1430.txt", "2024-05-01-1430" },
             { "Verification-report-2023-12-31-0905.txt", "2023-12-31-0905" },
             { "Rapport-de-verification-2024-01-02-0000.txt", "2024-01-02-0000" },
             { "Informe-de-verificacion-2024-01-02-0001.txt", "2024-01-02-0001" },
             { "Dogrulama-raporu-2024-01-02-0002.txt", "2024-01-02-0002" },
             { "Pruefbericht-x.txt", "Pruefbericht-x" }, // shorter than a time stamp
             { "Verification-report-\xC3\xBC"
               "024-05-01-1430.txt",
                 std::nullopt }, // the cut would split "ü"
             { "Verification-report.txt", std::nullopt },
             { "Verification-report_2024-05-01-1430.txt", std::nullopt },
             { "verification-report-2024-05-01-1430.txt", std::nullopt },
             { "Verification-report-2024-05-01-1430.TXT", std::nullopt },
             { "Verification-report-2024-05-01-1430.txt.bak", std::nullopt },
             { "Rapport-de-vérification-2024-05-01-1430.txt", std::nullopt },
             { "Prüfbericht-2024-05-01-1430.txt", std::nullopt },
             { "run-2024-05-01-1430.txt", std::nullopt },
         }) {
        SCOPED_TRACE(test.name);
        // None of these files is created, so the name alone decides the outcome here.
        auto entry = report_file_entry(std::filesystem::directory_entry(scratch / test.name));
        // Fatal on purpose: with a mismatch, the comparison below could dereference an empty
        // optional.
        ASSERT_EQ(entry.has_value(), test.timestamp.has_value());
        if (entry) {
            EXPECT_EQ(entry->timestamp, *test.timestamp);
            EXPECT_EQ(entry->path, scratch / test.name);
        }
    }
}

TEST_F(ReportFiles, PruningKeepsTheTwentyNewestReportsAndNothingElse)
{
    auto folder = scratch / "reports";
    // The prefixes rotate so that sorting by file name would give the wrong order: all the
    // Pruefbericht files would come before the others whatever their date. Only the time stamp
    // tells which reports are newest.
    const char* prefixes[] = { "Verification-report", "Pruefbericht", "Rapport-de-verification" };
    for (int i = 0; i < 25; ++i)
        write_text(folder / fmt::format("{}-2024-05-{:02}-1200.txt", prefixes[i % 3], i + 1), "report");
    write_text(folder / "notes.txt", "keep me");
    // Carries a report prefix and the oldest date but the wrong extension, so it must neither be
    // deleted nor counted among the twenty.
    write_text(folder / "Verification-report-2000-01-01-0000.log", "not a report");
    prune_verification_reports(folder);

    for (int i = 0; i < 25; ++i) {
        auto path = folder / fmt::format("{}-2024-05-{:02}-1200.txt", prefixes[i % 3], i + 1);
        // Of 25 reports the 5 oldest go, which are days 01 to 05 with i from 0 to 4.
        EXPECT_EQ(std::filesystem::exists(path), i >= 5) << path;
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "notes.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Verification-report-2000-01-01-0000.log"));

    prune_verification_reports(scratch / "absent"); // an unreadable folder is passed over
}

TEST(MigrationReportsDir, SitsBesideTheLogsFolder)
{
    EXPECT_EQ(migration_reports_dir("/data/com.quillbox.app/logs"), "/data/com.quillbox.app/reports");
    // A relative folder without a parent part gives a plain relative "reports".
    EXPECT_EQ(migration_reports_dir("logs"), "reports");
}

// Puts a recording stand-in for xdg-open first on PATH and works in the
// scratch folder, so relative paths resolve there.
class OpenVerificationReport : public ReportFiles {
protected:
    // Order matters here: PATH and the working directory are saved before they are replaced, since
    // TearDown restores them from these copies.
    void SetUp() override
    {
        ReportFiles::SetUp();
        // The script writes each argument on its own line into a file beside itself and exits with
        // FAKE_OPEN_STATUS, or 0 when that is unset. The file thus shows both whether the launcher
        // ran and what it was given.
        write_text(scratch / "bin" / "xdg-open",
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments\"\nexit \"${FAKE_OPEN_STATUS:-0}\"\n");
        // The script needs the execute bit, or the search along PATH would not start it.
        std::filesystem::permissions(scratch / "bin" / "xdg-open", std::filesystem::perms::owner_all);
        m_path = std::getenv("PATH");
        m_directory = std::filesystem::current_path();
        ::setenv("PATH", ((scratch / "bin").string() + ":" + m_path).c_str(), 1);
        std::filesystem::current_path(scratch.path());
        write_text(scratch / report_name, "report");
    }
    // Environment and working directory belong to the whole process and would leak into later
    // tests. This runs before the fixture's members are destroyed, so the process has left the
    // scratch folder by the time scratch goes away.
    void TearDown() override
    {
        ::setenv("PATH", m_path.c_str(), 1);
        ::unsetenv("FAKE_OPEN_STATUS");
        std::filesystem::current_path(m_directory);
    }

    const std::string report_name = "Verification-report-2024-05-01-1430.txt";

private:
    std::string m_path;
    std::filesystem::path m_directory;
};

TEST_F(OpenVerificationReport, HandsTheAbsolutePathToTheLauncher)
{
    auto opened = open_verification_report(report_name);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    EXPECT_TRUE(opened.value().is_null());
    // The relative name arrives as an absolute path and as the only argument. The file can be read
    // straight away because the call returns after the launcher has ended.
    EXPECT_EQ(read_text(scratch / "bin" / "arguments"), (scratch / report_name).string() + "\n");
}

TEST_F(OpenVerificationReport, RefusesWhatIsNotAnExistingReportFile)
{
    write_text(scratch / "notes.txt", "not a report");
    std::filesystem::create_directories(scratch / "Pruefbericht-2024-05-01-1430.txt");
    // The four paths fail for different reasons: a real file without a report name, a directory
    // with a proper one, a proper name with no file behind it, and a leading hyphen that spoils
    // the prefix. All get the same message, with the path as it was passed in.
    for (const std::string path : { "notes.txt", "Pruefbericht-2024-05-01-1430.txt",
             "Verification-report-1999-01-01-0000.txt", "-Verification-report-2024-05-01-1430.txt" }) {
        SCOPED_TRACE(path);
        auto opened = open_verification_report(path);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().message, "Report not found: " + path);
    }
    EXPECT_FALSE(std::filesystem::exists(scratch / "bin" / "arguments"));
}

TEST_F(OpenVerificationReport, ReportsALauncherFailure)
{
    ::setenv("FAKE_OPEN_STATUS", "4", 1);
    // The report itself is valid, so the error can only come from the launcher, which inherits the
    // status variable set above. TearDown removes that variable again.
    auto opened = open_verification_report(report_name);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().message, "Could not open report: xdg-open ended with status 4");
}

} // namespace
} // namespace qb::verification
