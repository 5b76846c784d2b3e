/*
 * Remembers, for the life of the process, which vaults passed a comparison with which folders, and
 * tells later whether both sides still look the same. The folder side is a digest of its file
 * list, the vault side a size and time stamp. One locked list holds the entries, with the newest
 * check of a folder replacing its older one.
 */
#include "vault_export/checked_archives.h"

#include "util/guarded.h"
#include "util/hex.h"
#include "util/path_components.h"
#include "vault_export/archive_files.h"
#include "vault_export/detail/age_crypto.h"

#include <sys/stat.h>

#include <algorithm>
#include <fmt/format.h>
#include <vector>

namespace qb::vault_export {

namespace {

// Created on first use and never freed: checks may finish while the process
// exits.
Guarded<std::vector<CheckedArchive>>& checked_archives()
{
    static auto& list = *new Guarded<std::vector<CheckedArchive>>;
    return list;
}

} // namespace

FileStamp file_stamp(const std::filesystem::path& path)
{
    // stat follows links, so the stamp describes the target. A failure gives the default stamp
    // without a time.
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return {};
    FileStamp stamp;
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modified = FileStamp::Time { info.st_mtim.tv_sec, static_cast<std::uint32_t>(info.st_mtim.tv_nsec) };
    return stamp;
}

std::optional<std::string> folder_fingerprint(const std::filesystem::path& folder)
{
    // The manifest is included, so a change to it changes the fingerprint too. A failed walk gives
    // no fingerprint rather than one of a partial list.
    auto files = collect_files_sorted(folder, true);
    if (!files.ok())
        return std::nullopt;
    detail::Sha256 digest;
    for (const auto& file : *files) {
        auto stamp = file_stamp(file.path);
        auto time = stamp.modified.value_or(FileStamp::Time {});
        // An 8-byte name gives a line like "8:in/1.eml 120 true 1700000000 5". The length in front
        // keeps names with spaces or line breaks from imitating other fields. Content is not read,
        // so an edit that keeps size and time goes unnoticed.
        auto line = fmt::format("{}:{} {} {} {} {}\n", file.name.size(), file.name, stamp.size,
            stamp.modified.has_value(), time.seconds, time.nanoseconds);
        digest.update(detail::as_bytes(line));
    }
    auto bytes = digest.finish();
    return hex::encode_lower(bytes);
}

void remember_checked_archive(CheckedArchive checked)
{
    checked_archives().with([&](std::vector<CheckedArchive>& list) {
        // Erasing and adding happen under one lock, so a reader never finds the folder without an
        // entry in between.
        std::erase_if(list,
            [&](const CheckedArchive& entry) { return same_path_components(entry.source_dir, checked.source_dir); });
        list.push_back(std::move(checked));
    });
}

bool checked_and_unchanged(
    const std::string& source_dir, const std::string& vault_path, const std::string& current_folder_state)
{
    // The candidate vault's metadata is read under the lock, so a check
    // registering meanwhile cannot slip between the search and the stamp.
    return checked_archives().with([&](const std::vector<CheckedArchive>& list) {
        // The stamp is compared last, so the disk is read only for an entry whose paths and folder
        // state already match.
        return std::ranges::any_of(list, [&](const CheckedArchive& entry) {
            return same_path_components(entry.source_dir, source_dir)
                && same_path_components(entry.vault_path, vault_path) && entry.folder_state == current_folder_state
                && file_stamp(vault_path) == entry.stamp;
        });
    });
}

} // namespace qb::vault_export
