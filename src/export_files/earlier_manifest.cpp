/*
 * Reads a previous run's .manifest.json into a lookup by folder name and UID, so that known hashes
 * can be used again. load fills the object once, and the two public lookups answer from it
 * afterwards, each for its own export format. An object that could not be loaded keeps an empty
 * format, which matches neither, so both answer none.
 */
#include "export_files/earlier_manifest.h"

#include "export_files/manifest.h"
#include "util/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace qb::export_files {

namespace {

bool before(const std::timespec& left, const std::timespec& right)
{
    return left.tv_sec < right.tv_sec || (left.tv_sec == right.tv_sec && left.tv_nsec < right.tv_nsec);
}

} // namespace

EarlierManifest EarlierManifest::load(const std::filesystem::path& export_folder)
{
    EarlierManifest earlier;
    UniqueFd fd(::open((export_folder / ".manifest.json").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info { };
    // Type and write time are taken from the open descriptor, so they belong to the very file that
    // is read.
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return earlier;
    auto text = read_open_file(fd.get());
    if (!text.ok())
        return earlier;
    auto manifest = parse_manifest(*text);
    if (!manifest.ok())
        return earlier;
    earlier.m_format = manifest->format;
    // Must come before the loop below, which moves the hashes out of the manifest.
    earlier.m_intact = manifest->manifest_hash == manifest_hash_of(*manifest);
    earlier.m_written = info.st_mtim;
    for (auto& folder : manifest->folders) {
        auto& entries = earlier.m_folders[folder.name];
        // A UID listed twice in a folder keeps its last entry.
        for (auto& entry : folder.entries)
            entries.insert_or_assign(entry.uid, Recorded { entry.size_bytes, std::move(entry.sha256) });
    }
    return earlier;
}

const EarlierManifest::Recorded* EarlierManifest::find(std::string_view folder_name, std::uint64_t uid) const
{
    auto folder = m_folders.find(folder_name);
    if (folder == m_folders.end())
        return nullptr;
    auto entry = folder->second.find(uid);
    return entry == folder->second.end() ? nullptr : &entry->second;
}

std::optional<std::string> EarlierManifest::unchanged_hash(
    std::string_view folder_name, std::uint64_t uid, const SavedFile& file) const
{
    if (m_format != "eml")
        return std::nullopt;
    const auto* entry = find(folder_name, uid);
    // Strictly earlier: a file whose change time equals the manifest's write time counts as
    // changed and gets no hash.
    if (!entry || entry->size != file.size || !before(file.changed, m_written))
        return std::nullopt;
    return entry->sha256;
}

std::optional<EarlierManifest::Recorded> EarlierManifest::mbox_entry(
    std::string_view folder_name, std::uint64_t uid) const
{
    if (m_format != "mbox" || !m_intact)
        return std::nullopt;
    const auto* entry = find(folder_name, uid);
    if (!entry)
        return std::nullopt;
    return *entry;
}

} // namespace qb::export_files
