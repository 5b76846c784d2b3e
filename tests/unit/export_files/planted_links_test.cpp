#include "export_files/backup_info.h"
#include "export_files/eml_files.h"
#include "export_files/folder_map.h"
#include "export_files/manifest.h"
#include "export_files/mbox_files.h"
#include "export_files/uidvalidity.h"

#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

using namespace qb;
using namespace qb::export_files;

namespace {

// An export folder shared with someone who may plant links in it.
struct PlantedExport {
    test::ScratchDir scratch;
    std::filesystem::path folder = scratch / "archive-user@example.com-mbox";
    FolderDirAssignment assignment = assign_folder_directories({}, std::vector<std::string> { "INBOX" });
};

void save_mbox_message(PlantedExport& planted)
{
    std::ignore = append_downloaded_uid(
        planted.folder, planted.assignment, "INBOX", "a@b Thu Jan 01 00:00:00 1970", "Subject: x\n\nbody\n", 5);
}

} // namespace

// Every file the export writes, with a link planted at its name (or at the
// temporary name it is written under) that points at a file outside.
TEST(PlantedLinks, NoExportFileIsWrittenThroughALink)
{
    struct Case {
        const char* name;
        std::filesystem::path link; // inside the export folder
        std::function<void(PlantedExport&)> write;
    };
    std::vector<Case> cases {
        { "EML part file", "INBOX/.5.eml.part",
            [](PlantedExport& planted) {
                std::ignore = write_eml_file(planted.folder, planted.assignment, "INBOX", 5, "Subject: x\r\n\r\n");
            } },
        { "EML file", "INBOX/5.eml",
            [](PlantedExport& planted) {
                std::ignore = write_eml_file(planted.folder, planted.assignment, "INBOX", 5, "Subject: x\r\n\r\n");
            } },
        { "manifest part file", ".manifest.json.part",
            [](PlantedExport& planted) { std::ignore = write_manifest(ExportManifest {}, planted.folder); } },
        { "folder map part file", ".folder_map.json.part",
            [](PlantedExport& planted) {
                std::ignore = write_folder_map(planted.assignment.folder_directories, planted.folder);
            } },
        { "UIDVALIDITY", "INBOX/.uidvalidity",
            [](PlantedExport& planted) {
                std::ignore = write_uidvalidity(planted.folder, planted.assignment, "INBOX", 7);
            } },
        { "UIDVALIDITY part file", "INBOX/.uidvalidity.part",
            [](PlantedExport& planted) {
                std::ignore = write_uidvalidity(planted.folder, planted.assignment, "INBOX", 7);
            } },
        { "renumbered record", "INBOX/.renumbered",
            [](PlantedExport& planted) {
                std::ignore = record_renumbered_folder(planted.folder, planted.assignment, "INBOX", 8, "new");
            } },
        { "last run", ".last_run",
            [](PlantedExport& planted) {
                test::write_text(planted.folder / ".backup_info", "Source: user@example.com\n");
                std::ignore = write_backup_info(planted.scratch.path(), "archive", ExportFormat::mbox,
                    "user@example.com", "imap.example.com", false, 0);
            } },
        { "MBOX file", "INBOX.mbox", save_mbox_message },
        { "downloaded UIDs", "INBOX/.downloaded_uids", save_mbox_message },
        { "MBOX commit points", "INBOX/.mbox_committed", save_mbox_message },
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        PlantedExport planted;
        test::write_text(planted.scratch / "victim", "keep me");
        std::filesystem::create_directories((planted.folder / test_case.link).parent_path());
        std::filesystem::create_symlink(planted.scratch / "victim", planted.folder / test_case.link);
        test_case.write(planted);
        EXPECT_EQ(test::read_text(planted.scratch / "victim"), "keep me");
    }
}

namespace {

std::set<std::string> names_in(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.insert(entry.path().lexically_relative(folder).string());
    return names;
}

} // namespace

// The export folder itself, or a folder inside it, replaced by a link to a
// folder outside: nothing is written there, and the write fails.
TEST(PlantedLinks, NoExportFileIsWrittenThroughAFolderLink)
{
    struct Case {
        const char* name;
        std::filesystem::path link; // relative to the export folder; empty: the export folder itself
        std::function<bool(PlantedExport&)> write; // true when it succeeded
    };
    auto eml = [](PlantedExport& planted) {
        return write_eml_file(planted.folder, planted.assignment, "INBOX", 5, "Subject: x\r\n\r\n").ok();
    };
    auto mbox = [](PlantedExport& planted) {
        auto nested = assign_folder_directories({}, std::vector<std::string> { "INBOX/Sub" });
        return append_downloaded_uid(planted.folder, nested, "INBOX/Sub", "a@b d", "Subject: x\n\nbody\n", 5).ok();
    };
    auto uidvalidity
        = [](PlantedExport& planted) { return write_uidvalidity(planted.folder, planted.assignment, "INBOX", 7).ok(); };
    auto renumbered = [](PlantedExport& planted) {
        return record_renumbered_folder(planted.folder, planted.assignment, "INBOX", 8, "new").ok();
    };
    auto manifest = [](PlantedExport& planted) { return write_manifest(ExportManifest {}, planted.folder).ok(); };
    auto folder_map = [](PlantedExport& planted) {
        return write_folder_map(planted.assignment.folder_directories, planted.folder).ok();
    };
    auto backup_info = [](PlantedExport& planted) {
        return write_backup_info(
            planted.scratch.path(), "archive", ExportFormat::mbox, "user@example.com", "imap.example.com", false, 0)
            .ok();
    };
    std::vector<Case> cases {
        { "EML file, folder link", "INBOX", eml },
        { "EML file, export folder link", "", eml },
        { "MBOX file and tracking, folder link", "INBOX", mbox },
        { "MBOX file and tracking, export folder link", "", mbox },
        { "UIDVALIDITY, folder link", "INBOX", uidvalidity },
        { "renumbered record, folder link", "INBOX", renumbered },
        { "manifest, export folder link", "", manifest },
        { "folder map, export folder link", "", folder_map },
        { "last run, export folder link", "", backup_info },
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        PlantedExport planted;
        auto outside = planted.scratch / "outside";
        // Marks the outside folder as this account's export, so that the
        // export folder's link is chosen for reuse.
        test::write_text(outside / ".backup_info", "Source: user@example.com\n");
        auto link = planted.folder / test_case.link;
        if (test_case.link.empty())
            link = planted.folder;
        std::filesystem::create_directories(link.parent_path());
        std::filesystem::create_directory_symlink(outside, link);
        auto before = names_in(outside);
        EXPECT_FALSE(test_case.write(planted));
        EXPECT_EQ(names_in(outside), before);
    }
}
