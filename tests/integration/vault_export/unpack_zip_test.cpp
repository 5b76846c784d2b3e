/*
 * Unpacks ZIP fixtures through unpack_zip_blocking and checks the result in three places: the
 * returned folder or error, the counts, and what is left on disk. The fixtures are generated once
 * and shared, while a test works on copies in its own scratch folder, which is also the sole
 * allowed root. A typical test copies a ZIP with fixture(), runs unpack() and lists the disk with
 * files_below() or work_entries(). Folders and counts carry over between calls within one test, so
 * the order of calls matters where folder names are numbered or the directory listing is compared.
 */
#include "vault_export/unpack_zip.h"

#include "runtime/process.h"
#include "support/scratch_dir.h"
#include "support/tmpfs.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace qb::vault_export {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::ScratchDir;

// The fixtures are made once for the suite by the script beside this test.
class UnpackZip : public ::testing::Test {
protected:
    // The folder sits behind a static pointer because gtest builds a new fixture object for each
    // test, and the generated ZIPs have to outlive them all.
    static void SetUpTestSuite()
    {
        s_fixtures = new ScratchDir();
        runtime::ProcessOptions options;
        options.argv = { "/usr/bin/python3", QB_SOURCE_DIR "/tests/integration/vault_export/make_zip_fixtures.py",
            s_fixtures->path().string() };
        // Two failures are told apart in the message: a script that ran but exited with a nonzero
        // code shows its stderr, one that could not be run shows the process error.
        auto made = runtime::run_capture(options, test::wait_limit);
        ASSERT_TRUE(made.ok() && made->status.code == 0) << (made.ok() ? made->err : made.error().message);
    }
    static void TearDownTestSuite()
    {
        delete s_fixtures;
        s_fixtures = nullptr;
    }

    // The root is stored in canonical form, so it names the real folder even where the temporary
    // directory is reached through a symlink.
    void SetUp() override { m_roots = { fs::canonical(m_work.path()).string() }; }

    // The fixture copied into this test's folder, where the roots allow it.
    fs::path fixture(const std::string& name, const fs::path& folder = {})
    {
        // An empty `folder` means the scratch folder itself. Missing parent folders are created,
        // so a test can name a subfolder that does not exist yet.
        auto target = (folder.empty() ? m_work.path() : folder) / name;
        fs::create_directories(target.parent_path());
        fs::copy_file(s_fixtures->path() / name, target, fs::copy_options::overwrite_existing);
        return target;
    }

    // With a fixed budget the callback gives the same answer for whatever folder it is asked
    // about; without one it measures the real free space there. It refers to this call's
    // arguments, so it must not be kept past the return.
    Result<fs::path> unpack(const fs::path& zip, std::optional<SpaceBudget> budget = std::nullopt)
    {
        auto budget_of = [&](const fs::path& folder) { return budget ? *budget : free_space_budget(folder); };
        return unpack_zip_blocking(zip.string(), m_produced, m_roots, budget_of, &m_counts);
    }

    // Every file below `folder`, relative, sorted.
    static std::vector<std::string> files_below(const fs::path& folder)
    {
        std::vector<std::string> files;
        // Whatever is not a directory gets listed, so an unpacked link to a file would also appear
        // and break the comparison. Iteration order is unspecified, hence the sort before
        // comparing.
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_directory())
                files.push_back(fs::relative(entry.path(), folder).string());
        }
        std::ranges::sort(files);
        return files;
    }

    // The entries of the test's folder, sorted: what an unpacking left there.
    std::vector<std::string> work_entries() const
    {
        // Looks one level deep and includes folders, so a half-finished output folder left by a
        // failure shows up beside the ZIP.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_work.path()))
            names.push_back(entry.path().filename().string());
        std::ranges::sort(names);
        return names;
    }

    static inline ScratchDir* s_fixtures = nullptr;
    ScratchDir m_work;
    std::vector<std::string> m_roots;
    // Folders the unpacker must refuse as a source, even when they lie inside an allowed root.
    // Empty unless a test fills it.
    std::vector<std::string> m_produced;
    // Filled through a pointer by the unpacker. The same object serves several calls and is
    // compared with absolute numbers, so an unpacking has to set the counts anew rather than add
    // to them.
    ExtractCounts m_counts;
};

// Success becomes an empty string, so one comparison with the expected code also fails when the
// unpacking unexpectedly succeeds.
std::string error_of(const Result<fs::path>& result)
{
    return result.ok() ? std::string() : result.error().message;
}

// All cases share one scratch folder. Their ZIP names differ, so no output folder collides with an
// earlier one and none gets a number.
TEST_F(UnpackZip, WritesOnlyMailFilesWithSafeNames)
{
    struct Case {
        const char* zip;
        std::vector<std::string> files;
        ExtractCounts counts;
    };
    // Expected names are in UTF-8, whatever encoding the ZIP used. The cp437.zip name is split
    // into two literals because an "e" straight after \x9F would be read as part of the hex
    // escape. The counts for limit.zip add up to 200'000 and must still pass, while over.zip in
    // the next test is refused.
    const Case cases[] = {
        { "Mail.zip", { "a/1.eml" }, { 1, 1, 0 } },
        { "slip.zip", { "a/b.eml", "c/d.eml", "ok/y.eml" }, { 3, 7, 0 } },
        { "twice.zip", { "d.eml" }, { 1, 1, 0 } }, // the second of two equal names finds the first
        { "stored.zip", { "s.mbox" }, { 1, 0, 0 } },
        { "cp437.zip",
            { "Gr\xC3\xBC\xC3\x9F"
              "e.eml" },
            { 1, 0, 0 } },
        { "utf8.zip", { "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.eml" }, { 1, 0, 0 } },
        { "link.zip", { "real.eml" }, { 1, 1, 0 } },
        { "zip-link.zip", { "plain.eml" }, { 1, 1, 0 } },
        { "encrypted-plus.zip", { "open.eml" }, { 1, 0, 1 } },
        { "nested.zip", { "ok.eml" }, { 1, 8, 0 } }, // inner ZIPs are not unpacked
        { "limit.zip", { "n/last.eml" }, { 1, 199'999, 0 } },
    };
    for (const auto& c : cases) {
        auto zip = fixture(c.zip);
        auto folder = unpack(zip);
        ASSERT_TRUE(folder.ok()) << c.zip << ": " << folder.error().message;
        // The output folder lies beside the ZIP and takes its name without the extension: Mail.zip
        // gives Mail.
        EXPECT_EQ(*folder, zip.parent_path() / zip.stem()) << c.zip;
        EXPECT_EQ(files_below(*folder), c.files) << c.zip;
        EXPECT_EQ(m_counts.files, c.counts.files) << c.zip;
        EXPECT_EQ(m_counts.skipped, c.counts.skipped) << c.zip;
        EXPECT_EQ(m_counts.unsupported, c.counts.unsupported) << c.zip;
        // The whole mode is compared, so an execute or set-user-ID bit carried over from the ZIP
        // would fail here.
        for (const auto& file : c.files)
            EXPECT_EQ(fs::status(*folder / file).permissions(), fs::perms(0644)) << c.zip << " " << file;
    }
    EXPECT_EQ(read_text(m_work / "twice" / "d.eml"), "first");
    EXPECT_TRUE(fs::exists("/etc/passwd")); // never replaced by a link entry
    // Output goes to a folder one level below the scratch folder, so an entry climbing two levels
    // up would land at this path.
    EXPECT_FALSE(fs::exists(m_work.path().parent_path() / "x.eml"));
}

// Covers refusals by content, by damaged input and by limits. Whatever the reason, the ZIP must be
// the one thing left in the folder.
TEST_F(UnpackZip, FailuresLeaveNoFolder)
{
    struct Case {
        const char* zip;
        std::string error;
        std::optional<SpaceBudget> budget;
    };
    // An empty budget means the real free space is used. The ratio.zip budget is one byte short of
    // 64 MiB and marked unknown, which gives TOO_LARGE; the same shortage with a known budget
    // gives DISK_FULL in the next test.
    const Case cases[] = {
        { "photos.zip", "NO_MAIL_FILES", {} },
        { "encrypted.zip", "UNSUPPORTED_ZIP", {} },
        { "bzip2.zip", "UNSUPPORTED_ZIP", {} }, // libzip could decode it; only stored and Deflate count
        { "liar.zip", "READ_FAILED", {} },
        { "text.zip", "READ_FAILED", {} },
        { "empty.zip", "READ_FAILED", {} },
        { "over.zip", "TOO_MANY_FILES", {} },
        { "ratio.zip", "TOO_LARGE", SpaceBudget { 64 * 1024 * 1024 - 1, true } },
    };
    for (const auto& c : cases) {
        auto zip = fixture(c.zip);
        EXPECT_EQ(error_of(unpack(zip, c.budget)), c.error) << c.zip;
        EXPECT_EQ(work_entries(), std::vector<std::string> { c.zip }) << c.zip;
        // Removed so that the next case again expects exactly one name in the folder.
        fs::remove(zip);
    }
}

TEST_F(UnpackZip, TheBudgetCountsDeclaredSizes)
{
    auto zip = fixture("ratio.zip");
    // The unpacked size of big.eml, 67'108'864 bytes. The test tries one byte less and then
    // exactly this much, which pins the comparison to "greater than".
    constexpr std::uint64_t declared = 64 * 1024 * 1024;
    auto known = unpack(zip, SpaceBudget { declared - 1, false });
    ASSERT_FALSE(known.ok());
    // Just the prefix is compared: the code, the folder that would have been made, and the bar.
    // What follows the bar is left open.
    EXPECT_TRUE(known.error().message.starts_with("DISK_FULL:" + (m_work / "ratio").string() + "|"))
        << known.error().message;
    // Also needed by the next step: a leftover "ratio" folder would push the second unpacking to a
    // numbered name.
    EXPECT_EQ(work_entries(), std::vector<std::string> { "ratio.zip" });
    // An equal size passes.
    auto exact = unpack(zip, SpaceBudget { declared, true });
    ASSERT_TRUE(exact.ok()) << exact.error().message;
    EXPECT_EQ(fs::file_size(*exact / "big.eml"), declared);

    struct Case {
        std::optional<std::uint64_t> free;
        SpaceBudget budget;
    };
    // Expected budgets hold back 50 MiB of the free space: 100 MiB leaves 50 MiB, and 50 MiB
    // leaves 0. With 1024 bytes free the answer is 0 as well, not an unsigned subtraction that
    // wraps to a huge number. Unknown free space gives a fixed 16 GiB.
    const Case budgets[] = {
        { std::nullopt, { 17'179'869'184, true } },
        { 100 * 1024 * 1024, { 50 * 1024 * 1024, false } },
        { 50 * 1024 * 1024, { 0, false } },
        { 1024, { 0, false } },
    };
    for (const auto& c : budgets) {
        auto budget = space_budget(c.free);
        EXPECT_EQ(budget.bytes, c.budget.bytes);
        EXPECT_EQ(budget.unknown, c.budget.unknown);
    }
}

TEST_F(UnpackZip, AFullVolumeIsReportedAndCleanedUp)
{
    // A 60 MB volume cannot hold the 64 MiB that ratio.zip unpacks to. Mounting needs rights the
    // test run may not have, so the test is skipped without them.
    auto volume = test::TmpfsMount::mount(m_work / "volume", "60m");
    if (!volume)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // The ZIP itself must lie on the small volume, because the output folder is made beside it. No
    // budget is passed, so the free space is really measured.
    auto zip = fixture("ratio.zip", m_work / "volume");
    auto answer = unpack(zip);
    ASSERT_FALSE(answer.ok());
    EXPECT_TRUE(answer.error().message.starts_with("DISK_FULL:" + (m_work / "volume" / "ratio").string() + "|"))
        << answer.error().message;
    EXPECT_EQ(files_below(m_work / "volume"), std::vector<std::string> { "ratio.zip" });
}

// The calls build on one another: each leaves its folder behind, and the next has to take the
// following number.
TEST_F(UnpackZip, FoldersAreNumberedBesideTheZipAsNamed)
{
    auto zip = fixture("Mail.zip", m_work / "real");
    fs::create_directory_symlink(m_work / "real", m_work / "Links");
    EXPECT_EQ(*unpack(zip), m_work / "real" / "Mail");
    EXPECT_EQ(*unpack(zip), m_work / "real" / "Mail (2)");
    // Reached through a linked folder: unpacked beside the link's path.
    auto through_link = unpack(m_work / "Links" / "Mail.zip");
    ASSERT_TRUE(through_link.ok()) << through_link.error().message;
    EXPECT_EQ(*through_link, m_work / "Links" / "Mail (3)");
    // With "..": the canonical path decides where it goes.
    auto dotted = unpack(m_work / "Links" / ".." / "real" / "Mail.zip");
    ASSERT_TRUE(dotted.ok()) << dotted.error().message;
    EXPECT_EQ(*dotted, fs::canonical(m_work.path()) / "real" / "Mail (4)");
    // Confirms that the folder reported under the link's path really lies in the linked folder.
    EXPECT_TRUE(fs::exists(m_work / "real" / "Mail (3)" / "a" / "1.eml"));
}

TEST_F(UnpackZip, OnlyInsideTheSandboxAndNeverFromProducedFolders)
{
    auto zip = fixture("Mail.zip", m_work / "export");
    // A second scratch folder that is not among the roots.
    ScratchDir outside;
    fs::copy_file(zip, outside / "Mail.zip");
    struct Case {
        fs::path zip;
        std::string error;
    };
    // A missing file outside the roots gives NOT_ALLOWED, not NOT_FOUND, so the answer does not
    // reveal what exists there. A relative path is refused too.
    const Case cases[] = {
        { outside / "Mail.zip", "NOT_ALLOWED" }, { outside / "missing.zip", "NOT_ALLOWED" },
        { m_work / "missing.zip", "NOT_FOUND" }, { "Mail.zip", "NOT_ALLOWED" },
        { m_work / "export", "READ_FAILED" }, // a folder
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of(unpack(c.zip)), c.error) << c.zip;
    // The same ZIP, inside an allowed root, is now refused because its folder counts as produced.
    m_produced = { (m_work / "export").string() };
    EXPECT_EQ(error_of(unpack(zip)), "NOT_ALLOWED");
    EXPECT_EQ(files_below(m_work / "export"), std::vector<std::string> { "Mail.zip" });
    EXPECT_FALSE(fs::exists(outside / "Mail"));
}

} // namespace
} // namespace qb::vault_export
