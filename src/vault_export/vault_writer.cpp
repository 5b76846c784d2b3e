/*
 * Packs a folder into one encrypted archive by chaining writers: each file's bytes go through the
 * tar writer into gzip, from there into the age encryption and finally into the file sink. The
 * file list and the encryption are prepared before the output is opened, so a failure in either
 * leaves the output path untouched. Once every file is added, the layers are finished from the
 * innermost outwards. The same unit maps strength texts to scrypt work factors and recognises a
 * vault by its first bytes.
 */
#include "vault_export/vault_writer.h"
#include "util/os_error.h"

#include "runtime/cores.h"
#include "vault_export/archive_files.h"
#include "vault_export/detail/age_file.h"
#include "vault_export/detail/file_sink.h"
#include "vault_export/detail/file_source.h"
#include "vault_export/detail/gzip_writer.h"
#include "vault_export/detail/tar_writer.h"
#include "vault_export/io_context.h"
#include "vault_export/part_file.h"

#include <sys/stat.h>

#include <cerrno>

namespace qb::vault_export {

namespace {

using namespace detail;

constexpr unsigned base_work_factor = 18;
constexpr std::size_t copy_buffer_size = 128 * 1024;

char typeflag_for(mode_t mode)
{
    // Only the type bits are compared, so permissions play no part; whatever has no case of its
    // own, regular files included, gets '0'.
    switch (mode & S_IFMT) {
    case S_IFCHR:
        return '3';
    case S_IFBLK:
        return '4';
    case S_IFDIR:
        return '5';
    case S_IFIFO:
        return '6';
    default:
        return '0';
    }
}

TarEntryHeader entry_header(const ArchiveSourceFile& file, const struct stat& info)
{
    TarEntryHeader entry;
    entry.name = file.name;
    // Permissions are reduced to two values by the owner's execute bit: 0600 is stored as 0644,
    // 0700 as 0755.
    entry.mode = (info.st_mode & S_IXUSR) != 0 ? 0755 : 0644;
    entry.size = static_cast<std::uint64_t>(info.st_size);
    // A time before 1970 is negative and would wrap to a huge number in the unsigned field, so it
    // becomes 0.
    entry.mtime = info.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(info.st_mtim.tv_sec) : 0;
    entry.typeflag = typeflag_for(info.st_mode);
    return entry;
}

// Copies exactly the size the header declared: a file that grew meanwhile is
// cut at that size, one that shrank fails the archive, since fewer bytes
// than declared would shift every later entry.
Result<void> add_file(TarWriter& tar, const ArchiveSourceFile& file, std::vector<std::uint8_t>& buffer)
{
    auto source = QB_TRY(FileSource::open(file.path));
    struct stat info { };
    // Asking the open descriptor instead of the path makes the size describe the very file that is
    // read below.
    if (::fstat(source.fd(), &info) != 0)
        return os_error(errno);
    auto entry = entry_header(file, info);
    QB_TRY(tar.begin_entry(entry));
    for (std::uint64_t left = entry.size; left > 0;) {
        // With the 128 KiB buffer, a 300 KiB file is read in pieces of at most 128, 128 and 44
        // KiB; a short read only means more rounds.
        auto piece = std::span(buffer).first(static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size())));
        auto got = QB_TRY(source.read(piece));
        if (got == 0)
            return Error("file shrank while it was being read");
        QB_TRY(tar.write_data(piece.first(got)));
        left -= got;
    }
    return {};
}

StepResult write_payload(FileSink& sink, const AgeEncryption& encryption, const std::vector<ArchiveSourceFile>& files)
{
    auto age = AgeWriter::start(sink, encryption);
    if (!age.ok())
        return io_context("Write archive", age.error());
    GzipWriter gzip(**age, runtime::usable_cores());
    TarWriter tar(gzip);
    std::vector<std::uint8_t> buffer(copy_buffer_size);
    for (const auto& file : files)
        QB_TRY(io_step("Add " + file.name, add_file(tar, file, buffer)));
    // Each finish writes closing data into the layer below, so tar must end before gzip and gzip
    // before age. Flush, sync and close follow, once no layer has anything left to write.
    QB_TRY(io_step("Finish tar", tar.finish()));
    QB_TRY(io_step("Finish compression", gzip.finish()));
    QB_TRY(io_step("Finish encryption", (*age)->finish()));
    QB_TRY(io_step("Write archive", sink.flush()));
    QB_TRY(io_step("Write archive", sink.sync()));
    return io_step("Write archive", sink.close());
}

} // namespace

ArchiveStrength read_archive_strength(const std::optional<std::string>& text)
{
    // An empty optional compares unequal to both texts and so falls through to standard.
    if (text == "maximum")
        return ArchiveStrength::maximum;
    if (text == "strong")
        return ArchiveStrength::strong;
    return ArchiveStrength::standard;
}

unsigned work_factor_for(ArchiveStrength strength)
{
    // The enumerator's number is the addend: maximum gives 18 + 2 = 20. Renumbering the enum would
    // change the cost of new vaults.
    return base_work_factor + static_cast<unsigned>(strength);
}

Result<void> write_encrypted_archive(const std::filesystem::path& source, const std::filesystem::path& output,
    std::string_view password, ArchiveStrength strength)
{
    auto files = QB_TRY(collect_files_sorted(source, true));
    auto encryption = prepare_scrypt_encryption(password, work_factor_for(strength));
    if (!encryption.ok())
        return Error("Encryption setup: " + encryption.error().message);

    return write_through_part_file(output, [&](FileSink& sink) { return write_payload(sink, *encryption, files); });
}

Result<bool> is_age_file(const std::filesystem::path& vault)
{
    auto source = FileSource::open(vault);
    if (!source.ok())
        return Error("Open vault: " + source.error().message, source.error().sys_errno);
    std::array<std::uint8_t, age_version_line.size()> start {};
    std::size_t filled = 0;
    // A read may deliver less than asked, so the loop continues until the whole version line's
    // length is there. A file that ends earlier, even an empty one, is a plain "no" and not an
    // error.
    while (filled < start.size()) {
        auto got = source->read(std::span(start).subspan(filled));
        if (!got.ok())
            return Error("Open vault: " + got.error().message, got.error().sys_errno);
        if (*got == 0)
            return false;
        filled += *got;
    }
    return std::equal(start.begin(), start.end(), age_version_line.begin());
}

} // namespace qb::vault_export
