/*
 * Plants a symbolic link where the export is about to write and checks that the file it points at
 * stays untouched. Each case names the place of the link and the call that writes there, and runs
 * in a new export folder with a victim file beside it. Final names and temporary part names are
 * both covered, because a write through either would reach the victim.
 */
#include "local_export/backup_info.h"
#include "local_export/eml_files.h"
#include "local_export/folder_map.h"
#include "local_export/manifest.h"
#include "local_export/mbox_files.h"
#include "local_export/uidvalidity.h"

#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace qb;
using namespace qb::local_export;

namespace {

// An export folder shared with someone who may plant links in it.
struct PlantedExport {
    // Declared first because folder is initialised from it.
    test::ScratchDir scratch;
    // The name has to match what write_backup_info builds from the prefix, account and format it
    // is given. That call receives the parent folder, so under another name it would write
    // elsewhere and miss the link.
    std::filesystem::path folder = scratch / "archive-user@example.com-mbox";
    FolderDirAssignment assignment = assign_folder_directories({}, std::vector<std::string> { "INBOX" });
};

void save_mbox_message(PlantedExport& planted)
{
    // One append touches the MBOX file, the UID list and the commit points, so three cases share
    // this call. The result is ignored on purpose: refusing the link and replacing it are both
    // acceptable, as long as the victim keeps its text.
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
        // Relative to the export folder, and spelled exactly as the writer spells it. If a file
        // were renamed in the export without a change here, its case would pass without testing
        // anything.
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
                // Puts a .backup_info in place first, so that the call meets a folder that was
                // exported to before.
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
        // Creates the export folder as well as INBOX where the link needs it, as the link is
        // planted before any export code has run.
        std::filesystem::create_directories((planted.folder / test_case.link).parent_path());
        std::filesystem::create_symlink(planted.scratch / "victim", planted.folder / test_case.link);
        test_case.write(planted);
        // Opening the link for truncation would already empty the victim, so comparing the text
        // catches that as well as a full write or an append.
        EXPECT_EQ(test::read_text(planted.scratch / "victim"), "keep me");
    }
}
