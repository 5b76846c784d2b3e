// Whole export runs onto a small tmpfs that fills up: the run ends with the
// "DISK_FULL:" text, nothing half-written counts as saved, and the next run
// on a freed volume completes.
#include "export_files/folder_map.h"
#include "export_files/manifest.h"
#include "export_files/mbox_files.h"
#include "export_support.h"
#include "local_export/download_loop.h"
#include "support/mail/dovecot.h"
#include "support/scratch_dir.h"
#include "support/tmpfs.h"
#include "support/wait.h"
#include "util/disk.h"
#include "util/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

using namespace qb;
using namespace qb::local_export;
using namespace qb::export_files;

namespace {

// Writes zeros into `path` until `leave` bytes are free on its volume (or the
// volume is full).
void fill_volume(const std::filesystem::path& path, std::uint64_t leave)
{
    // O_APPEND puts the small writes after the preallocated space. Without it they would start at
    // offset 0, inside blocks already taken, and the free space would not shrink. With 64 MiB free
    // and nothing to leave, 63 MiB are allocated at once and the last 1 MiB goes in 64 KiB steps.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    // Most of it at once, so that a running export meets the full volume
    // at once too; then the rest in small steps.
    if (auto free = disk::free_space_bytes(path.parent_path()); free && *free > leave + 1024 * 1024)
        std::ignore = ::posix_fallocate(fd.get(), 0, static_cast<off_t>(*free - leave - 1024 * 1024));
    std::string chunk(64 * 1024, '\0');
    while (true) {
        // If the free space cannot be read it counts as 0, which ends the loop rather than letting
        // it run on.
        auto free = disk::free_space_bytes(path.parent_path()).value_or(0);
        if (free <= leave)
            break;
        // The last step is cut to the remaining distance, so that the filler does not go below the
        // space it should leave.
        auto size = std::min<std::uint64_t>(chunk.size(), free - leave);
        // A running export can take the last bytes between the query and this write, so a failed
        // write also means that the volume is full.
        if (::write(fd.get(), chunk.data(), size) <= 0)
            break;
    }
}

class ExportDiskFull : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here, or failing an ASSERT further down, keeps GoogleTest from running the test
        // body, so the bodies may use the mount and the server without checking them.
        m_mount.emplace(test::TmpfsMount::mount(m_scratch / "volume", "64m"));
        if (!*m_mount)
            GTEST_SKIP() << "mounting a tmpfs needs root";
        auto started = test::Dovecot::start({ { "full", "full-secret" } });
        ASSERT_TRUE(started.ok()) << started.error().message;
        m_server.emplace(std::move(*started));
        test::MailboxSpec spec;
        // At most 400 times 30 KiB, a little under 12 MiB. A whole export therefore fits the 64
        // MiB volume with about 52 MiB to spare, and it takes the filler to make a run fail.
        spec.generated = test::GeneratedMessages {
            .seed = 3, .count = 400, .folders = { "INBOX" }, .min_size = 10 * 1024, .max_size = 30 * 1024
        };
        ASSERT_TRUE(m_server->seed("full", spec).ok());
    }

    std::filesystem::path parent() const { return m_scratch / "volume" / "backups"; }
    imap_client::AccountConfig account() const
    {
        return test::loopback_account("full", "full-secret", m_server->port());
    }

    // Every EML file is whole, no temporary file is left, and the manifest
    // (when the full volume let it be written) lists only files that are there.
    void expect_consistent(const std::filesystem::path& export_folder)
    {
        // The server's own copy is the measure. A file whose UID the server does not have makes
        // at() throw, which fails the test as well.
        auto server = test::read_server_mailbox(account());
        ASSERT_TRUE(server.ok());
        const auto& inbox = server->at("INBOX");
        for (const auto& entry : std::filesystem::directory_iterator(export_folder / "INBOX")) {
            auto name = entry.path().filename().string();
            EXPECT_FALSE(name.ends_with(".part")) << name;
            if (!name.ends_with(".eml"))
                continue;
            // stoul stops at the dot, so "17.eml" gives UID 17.
            auto uid = static_cast<std::uint32_t>(std::stoul(name));
            // Comparing inside EXPECT_TRUE keeps whole message bodies out of the failure output.
            EXPECT_TRUE(read_file(entry.path()).value_or("") == inbox.at(uid)) << name;
        }
        if (!std::filesystem::exists(export_folder / ".manifest.json"))
            return;
        auto manifest = parse_manifest(read_file(export_folder / ".manifest.json").value_or(""));
        ASSERT_TRUE(manifest.ok()) << manifest.error().message;
        for (const auto& folder : manifest->folders) {
            for (const auto& entry : folder.entries)
                EXPECT_TRUE(std::filesystem::exists(export_folder / "INBOX" / (std::to_string(entry.uid) + ".eml")));
        }
    }

    // The messages whose save the export folder shows: EML files, or the
    // UIDs an MBOX folder tracks as committed.
    std::uint64_t saved_on_disk(const std::filesystem::path& export_folder, const std::string& format)
    {
        // For MBOX this is more than a look: the repair works on the export folder itself before
        // the tracked UIDs are counted.
        if (format == "mbox") {
            // What the next run trusts: the records up to the last commit.
            auto assignment = load_folder_map(export_folder, {}, UnreadableMap::leave_in_place);
            EXPECT_TRUE(repair_mbox_folder(export_folder, assignment, "INBOX").ok());
            return load_downloaded_uids(assignment, export_folder, "INBOX").size();
        }
        std::uint64_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(export_folder / "INBOX"))
            files += entry.path().extension() == ".eml" && !entry.path().filename().string().starts_with(".");
        return files;
    }

    // Members are destroyed in reverse order: the server stops, the volume is unmounted, and then
    // the scratch folder that holds the mount point is removed.
    test::ScratchDir m_scratch;
    // The outer optional is empty until SetUp has run; the inner one is empty when the mount was
    // refused.
    std::optional<std::optional<test::TmpfsMount>> m_mount;
    std::optional<test::Dovecot> m_server;
};

} // namespace

TEST_F(ExportDiskFull, AWriteThatMeetsAFullVolumeEndsTheRunAndTheNextRunCompletes)
{
    for (const std::string format : { "eml", "mbox" }) {
        SCOPED_TRACE(format);
        // Needed in each round, because the end of the round removes the parent folder with the
        // export of the previous format.
        std::filesystem::create_directories(parent());
        auto filler = m_scratch / "volume" / "filler";
        auto job = test::export_job(account(), parent(), format);
        jobs::JobState state(true);
        auto& progress = state.progress;
        // Written by the export thread and read only after join(), so it needs no lock.
        Result<void> outcome;
        std::thread run([&] { outcome = export_mailbox_locally(job, state); });
        // Waiting for three messages puts the full volume in the middle of the run, with something
        // already saved to count.
        bool under_way = test::eventually(
            [&] { return progress.with([](jobs::JobProgress& p) { return p.processed_messages; }) >= 3; });
        fill_volume(filler, 0);
        run.join();
        // Checked after the join on purpose: a failed ASSERT returns from the test, and destroying
        // a thread that is still joinable ends the whole process.
        ASSERT_TRUE(under_way);
        ASSERT_FALSE(outcome.ok());
        auto export_folder = test::only_export_folder(parent());
        EXPECT_TRUE(outcome.error().message.starts_with("DISK_FULL:" + export_folder.string() + "|"))
            << outcome.error().message;
        // Counted before the filler is removed and before the next run, so it is the state that
        // the failed run left.
        EXPECT_EQ(progress.copy().processed_messages, saved_on_disk(export_folder, format))
            << "the progress shows what was saved";
        std::filesystem::remove(filler);
        if (format == "eml")
            expect_consistent(export_folder);

        auto next = test::run_export(job);
        ASSERT_TRUE(next.outcome.ok()) << next.outcome.error().message;
        if (format == "eml")
            expect_consistent(export_folder);
        auto manifest = parse_manifest(read_file(export_folder / ".manifest.json").value_or(""));
        ASSERT_TRUE(manifest.ok());
        EXPECT_EQ(manifest->total_messages, 400u);
        // The second run's progress includes the messages saved by the first, so it reaches the
        // full number on disk and not just the newly fetched ones.
        EXPECT_EQ(next.progress.processed_messages, saved_on_disk(export_folder, format));
        std::filesystem::remove_all(parent());
    }
}

TEST_F(ExportDiskFull, AVolumeWithoutInodesLeftShowsTheMessagesSaved)
{
    auto volume = m_scratch / "few-inodes";
    // Each EML file takes an inode, so with 120 of them the 400 messages cannot all be created,
    // although most of the 64 MiB stays free. The system reports this with the same error as a
    // lack of space.
    auto mount = test::TmpfsMount::mount(volume, "64m", 120);
    ASSERT_TRUE(mount);
    auto run = test::run_export(test::export_job(account(), volume, "eml"));
    ASSERT_FALSE(run.outcome.ok());
    auto export_folder = test::only_export_folder(volume);
    EXPECT_TRUE(run.outcome.error().message.starts_with("DISK_FULL:")) << run.outcome.error().message;
    auto saved = saved_on_disk(export_folder, "eml");
    EXPECT_GT(saved, 0u);
    EXPECT_EQ(run.progress.processed_messages, saved) << "the progress shows what was saved";
}

TEST_F(ExportDiskFull, LessThanFiftyMebibytesFreeAfterAHundredWritesEndsTheRun)
{
    std::filesystem::create_directories(parent());
    // The run starts with 512 KiB above the limit and passes the first check. A hundred messages
    // of at least 10 KiB take about 1000 KiB, so the check after the hundredth write finds too
    // little.
    fill_volume(m_scratch / "volume" / "filler", min_free_bytes + 512 * 1024);
    auto run = test::run_export(test::export_job(account(), parent(), "eml"));
    ASSERT_FALSE(run.outcome.ok());
    EXPECT_TRUE(run.outcome.error().message.starts_with("DISK_FULL:")) << run.outcome.error().message;
    auto manifest = parse_manifest(read_file(test::only_export_folder(parent()) / ".manifest.json").value_or(""));
    ASSERT_TRUE(manifest.ok());
    // The hundredth write, and the files that were being written beside it.
    EXPECT_GE(manifest->total_messages, writes_per_space_check);
    // Leaves room for up to seven further files that were under way when the check failed.
    EXPECT_LT(manifest->total_messages, writes_per_space_check + 8);
    expect_consistent(test::only_export_folder(parent()));
}

TEST_F(ExportDiskFull, LessThanFiftyMebibytesFreeAtTheStartFetchesNothing)
{
    std::filesystem::create_directories(parent());
    // One mebibyte below the limit, so the check at the start already fails.
    fill_volume(m_scratch / "volume" / "filler", min_free_bytes - 1024 * 1024);
    auto run = test::run_export(test::export_job(account(), parent(), "eml"));
    ASSERT_FALSE(run.outcome.ok());
    EXPECT_TRUE(run.outcome.error().message.starts_with("DISK_FULL:")) << run.outcome.error().message;
    // The export folder itself exists by then, but it holds neither a manifest nor a mail folder.
    EXPECT_FALSE(std::filesystem::exists(test::only_export_folder(parent()) / ".manifest.json"));
    EXPECT_FALSE(std::filesystem::exists(test::only_export_folder(parent()) / "INBOX"));
}
