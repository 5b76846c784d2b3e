#pragma once

#include "export_files/folder_map.h"
#include "util/file_io.h"
#include "util/result.h"
#include "util/sha256.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>

namespace qb::export_files {

// Writes "<uid>.eml" in the folder's mapped directory through the hidden
// ".<uid>.eml.part" (fsync, then rename), so the file is either absent or
// whole. No link is followed, at the files or at any folder inside the
// export folder. Returns its path.
Result<std::filesystem::path> write_eml_file(const std::filesystem::path& export_folder,
    const FolderDirAssignment& assignment, std::string_view folder_name, std::uint64_t uid, std::string_view message);

// An EML file written while its message arrives, never held whole: the
// bytes go to ".<uid>.eml.part" in the folder's mapped directory, and
// `commit` puts the file in place as write_eml_file does. Dropped without a
// commit, it leaves nothing behind. Errors are the texts the download
// reports.
class EmlFileWriter {
public:
    static Result<EmlFileWriter> create(const std::filesystem::path& export_folder,
        const FolderDirAssignment& assignment, std::string_view folder_name, std::uint64_t uid);

    // The next bytes; the first failure is kept for `commit`.
    void add(std::string_view bytes);
    std::uint64_t size() const { return m_size; }
    // fsync, rename, fsync of the folder; the SHA-256 of the bytes.
    Result<std::string> commit();

private:
    EmlFileWriter(std::filesystem::path export_folder, DurableFile file);

    std::filesystem::path m_export_folder;
    DurableFile m_file;
    Sha256Stream m_hash;
    std::uint64_t m_size = 0;
    std::optional<Error> m_failure;
};

// A saved EML file as the file system describes it.
struct SavedFile {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::timespec changed {}; // st_ctim: the last change of content or name
};

// "<uid>.eml" in the mapped directory when it is a non-empty regular file
// (links followed); a leftover ".part" file does not count.
std::optional<SavedFile> saved_eml_file(const std::filesystem::path& export_folder,
    const FolderDirAssignment& assignment, std::string_view folder_name, std::uint64_t uid);

// Whether saved_eml_file finds the file.
bool eml_file_exists(const std::filesystem::path& export_folder, const FolderDirAssignment& assignment,
    std::string_view folder_name, std::uint64_t uid);

} // namespace qb::export_files
