#pragma once

#include "util/result.h"
#include "util/unique_fd.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qb {

// Errors of these functions carry the errno and a text "<what>: <strerror>".

// The whole file; refuses files larger than max_bytes with EFBIG.
Result<std::string> read_file(const std::filesystem::path& path, std::uint64_t max_bytes = UINT64_MAX);

// The rest of an open file from its current position; refuses more than
// max_bytes with EFBIG.
Result<std::string> read_open_file(int fd, std::uint64_t max_bytes = UINT64_MAX);

// Writes all bytes, retrying short writes and EINTR.
Result<void> write_all(int fd, std::string_view bytes);
// The same at `offset`, leaving the file position alone.
Result<void> write_all_at(int fd, std::uint64_t offset, std::string_view bytes);

// Creates or truncates the file (mode 0666 before umask) and writes the
// content: no temporary file and no fsync, so a failure may leave a partial
// file. For files whose loss costs nothing (run logs). A link at the path is
// not followed (ELOOP).
Result<void> write_file_all(const std::filesystem::path& path, std::string_view content);
// The same for the file `name` inside the open folder `directory`.
Result<void> write_file_all_in(int directory, const std::filesystem::path& name, std::string_view content);

// A file written under a temporary name beside its target and renamed over
// the target once complete, so that readers and a crash see either the old or
// the whole new content: create exclusively without following links, write,
// fsync, rename, fsync of the folder. Every file that must not be half
// written goes through here.
//
// The temporary name is created with O_EXCL | O_NOFOLLOW: a file left there
// by a write that was killed is removed first; a link planted there (shared
// or synced folders) is never written through: the creation fails with
// ELOOP. Until `commit` succeeds, the destructor removes the temporary file.
class DurableFile {
public:
    // "<target>.tmp-<12 hex digits>", a name no other write uses.
    static Result<DurableFile> create(std::filesystem::path target, unsigned mode = 0644);
    // A fixed temporary name chosen by the caller (".<uid>.eml.part").
    static Result<DurableFile> create(std::filesystem::path target, std::filesystem::path temporary, unsigned mode);
    // Both names inside the open folder `directory` (kept open by the file),
    // so that no link on the way to the folder is followed after the caller
    // opened it.
    static Result<DurableFile> create_in(
        int directory, std::filesystem::path target, std::filesystem::path temporary, unsigned mode);

    DurableFile(DurableFile&& other) noexcept;
    DurableFile& operator=(DurableFile&&) noexcept = delete;
    DurableFile(const DurableFile&) = delete;
    DurableFile& operator=(const DurableFile&) = delete;
    ~DurableFile();

    // The open temporary file, valid until `commit` or destruction. Callers
    // that write through their own buffered writer use a duplicate of it.
    int fd() const { return m_fd.get(); }
    const std::filesystem::path& temporary_path() const { return m_temporary; }

    Result<void> write(std::string_view bytes);

    // fsync, close, rename over the target, fsync of the target's folder. A
    // failure up to the rename removes the temporary file and leaves the
    // target as it was. Once the rename succeeded the new content is in
    // place, so a failed fsync of the folder is no failed write: the call
    // succeeds and `folder_sync_error` keeps that error for callers that must
    // know the name is on the medium.
    Result<void> commit();
    const std::optional<Error>& folder_sync_error() const { return m_folder_sync_error; }

private:
    DurableFile(UniqueFd directory, std::filesystem::path target, std::filesystem::path temporary, UniqueFd fd);
    // The folder the names are relative to: AT_FDCWD for paths.
    int directory() const;
    Result<void> sync_directory() const;

    UniqueFd m_directory; // open for create_in
    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    UniqueFd m_fd;
    bool m_committed = false;
    std::optional<Error> m_folder_sync_error;
};

// The whole content through a DurableFile with a random temporary name.
// `mode` applies to the new file.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view content, unsigned mode = 0644);

// The same with the caller's temporary name.
Result<void> write_file_atomic(const std::filesystem::path& path, const std::filesystem::path& temporary,
    std::string_view content, unsigned mode = 0666);

// The same inside an open folder (DurableFile::create_in).
Result<void> write_file_atomic_in(int directory, const std::filesystem::path& name,
    const std::filesystem::path& temporary, std::string_view content, unsigned mode = 0666);

// fsync of an open file, repeated while interrupted (EINTR); the error is
// the system's text alone.
Result<void> fsync_file(int fd);

// fsync of a folder, so that a rename or a new entry in it survives a crash.
Result<void> fsync_directory(const std::filesystem::path& directory);
// The same for an open folder.
Result<void> fsync_directory(int directory);

#ifdef QB_TEST_BUILD
// Makes every later fsync_directory fail with `error_number` (0 ends it).
void test_only_fail_folder_sync(int error_number);
#endif

} // namespace qb
