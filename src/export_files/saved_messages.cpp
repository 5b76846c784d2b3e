/*
 * Tells whether a message is already in the export, by a file lookup for EML or a set lookup for
 * MBOX, and walks a UID list to the next one that is not.
 */
#include "export_files/saved_messages.h"

#include "export_files/eml_files.h"

namespace qb::export_files {

bool SavedMessageTest::is_saved(std::uint64_t uid) const
{
    switch (format) {
    case ExportFormat::eml:
        return eml_file_exists(export_folder, assignment, folder_name, uid);
    case ExportFormat::mbox:
        return uid_set_contains(mbox_saved_uids, uid);
    case ExportFormat::other:
        return false;
    }
    QB_UNREACHABLE();
}

std::optional<std::uint32_t> next_missing_uid(std::span<const std::uint32_t>& remaining, const SavedMessageTest& saved)
{
    while (!remaining.empty()) {
        auto uid = remaining.front();
        // Taken off before the test, so the next call goes on behind the returned UID.
        remaining = remaining.subspan(1);
        if (!saved.is_saved(uid))
            return uid;
    }
    return std::nullopt;
}

} // namespace qb::export_files
