// The UID tracking of an MBOX export (".downloaded_uids", ".mbox_committed")
// and its repair at the start of a folder, over files a crash, a kill or
// another program may have left in any state. Input: folder name, commit
// file, UID file and MBOX file, separated by NUL bytes.
//
// Beyond not crashing: every path stays inside the export folder; a repair
// is final (a second one cuts nothing); a message saved after the repair is
// found saved by the next run and survives the next repair byte for byte.
#include "export_files/export_paths.h"
#include "export_files/folder_map.h"
#include "export_files/mbox_files.h"
#include "fuzz_support.h"
#include "util/sha256.h"
#include "util/utf8.h"

#include <string>
#include <vector>

using namespace qb::export_files;
namespace fz = qb::fuzz;

namespace {

bool stays_inside(const std::filesystem::path& folder, const std::filesystem::path& path)
{
    auto relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto parts = fz::split_input(data, size, 4);
    std::string folder_name(parts[0].empty() ? "INBOX" : parts[0]);
    auto export_folder = fz::fresh_scratch() / "export";
    std::filesystem::create_directories(export_folder);

    std::vector<std::string> names { folder_name };
    auto assignment = assign_folder_directories({}, names, ExportFormat::mbox);
    auto directory = export_folder / mapped_folder_dir(assignment, folder_name);
    auto mbox = mbox_path_for_folder(assignment, export_folder, folder_name);
    if (!stays_inside(export_folder, directory) || !stays_inside(export_folder, mbox))
        fz::fail("folder paths leave the export folder");
    std::filesystem::create_directories(directory);
    std::filesystem::create_directories(mbox.parent_path());
    if (std::filesystem::is_directory(mbox))
        return 0; // the folder's own directory: the name maps onto its file
    fz::write_bytes(directory / ".mbox_committed", parts[1]);
    fz::write_bytes(directory / ".downloaded_uids", parts[2]);
    fz::write_bytes(mbox, parts[3]);

    auto repaired = repair_mbox_folder(export_folder, assignment, folder_name);
    if (!repaired.ok())
        fz::fail("repair failed: " + repaired.error().message);
    auto again = repair_mbox_folder(export_folder, assignment, folder_name);
    if (!again.ok() || *again != 0)
        fz::fail("a second repair cut more");

    auto before = load_downloaded_uids(assignment, export_folder, folder_name);
    std::uint64_t uid = before.empty() ? 1 : *before.rbegin() + 1;
    if (uid == 0)
        return 0;
    const std::string message = "Subject: x\r\nFrom: a@b\r\n\r\nFrom here\r\n";
    auto saved
        = append_downloaded_uid(export_folder, assignment, folder_name, "a@b Thu Jan  1 00:00:00 1970", message, uid);
    if (!saved.ok())
        fz::fail("append failed: " + saved.error().message);
    auto after_save = repair_mbox_folder(export_folder, assignment, folder_name);
    if (!after_save.ok() || *after_save != 0)
        fz::fail("the repair after a complete save cut the MBOX file");

    auto text = fz::read_bytes(mbox);
    if (text.size() < saved->record_offset + saved->record_length
        || qb::sha256_hex(std::string_view(text).substr(saved->record_offset, saved->record_length))
            != saved->record_sha256)
        fz::fail("the saved record is not in the MBOX file");
    // A UID file that is not text is read as empty (a damaged file); the
    // saved UID must be found again otherwise.
    auto uids_text = fz::read_bytes(directory / ".downloaded_uids");
    if (qb::utf8::is_valid(uids_text) && !load_downloaded_uids(assignment, export_folder, folder_name).contains(uid))
        fz::fail("the saved UID is not found by the next run");
    return 0;
}
