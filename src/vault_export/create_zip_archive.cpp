/*
 * Packs a folder into one ZIP archive and names the step in which a failure happened. The command
 * checks the output path and moves the work to the blocking pool; there the output is reserved,
 * the source files are listed, and each is streamed through a ZipWriter into the sink of a part
 * file. The first failing step ends the archive, because its error is passed straight up through
 * QB_TRY. The reservation lives in a local until the write has returned, so it covers the whole
 * run.
 */
#include "vault_export/create_zip_archive.h"
#include "util/os_error.h"

#include "runtime/join_handle.h"
#include "vault_export/archive_files.h"
#include "vault_export/archive_path.h"
#include "vault_export/detail/file_sink.h"
#include "vault_export/detail/file_source.h"
#include "vault_export/detail/zip_writer.h"
#include "vault_export/io_context.h"
#include "vault_export/output_reservation.h"
#include "vault_export/part_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <fmt/format.h>

namespace qb::vault_export {

namespace {

using namespace detail;

constexpr std::string_view zip_extension = "zip";
constexpr std::size_t copy_piece = 8192;

// Copies exactly the size the file had when it was opened: a file that grows
// meanwhile is cut there, one that shrinks fails the archive, and a device
// that never ends cannot make the archive endless.
Result<void> copy_file_data(FileSource& source, ZipWriter& zip)
{
    struct stat info { };
    if (::fstat(source.fd(), &info) != 0)
        return os_error(errno);
    std::array<std::uint8_t, copy_piece> buffer {};
    for (auto left = static_cast<std::uint64_t>(info.st_size); left > 0;) {
        // The last piece is shortened to what is left: with full reads, 20000 bytes are fetched as
        // 8192, 8192 and 3616.
        auto piece = std::span(buffer).first(static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size())));
        auto got = QB_TRY(source.read(piece));
        if (got == 0)
            return Error("file shrank while it was being read");
        // A read may return less than was asked for, so only the bytes received are written and
        // counted.
        QB_TRY(zip.write_data(piece.first(got)));
        left -= got;
    }
    return {};
}

StepResult add_file(ZipWriter& zip, const ArchiveSourceFile& file)
{
    QB_TRY(io_step("ZIP start file", zip.start_entry(file.name)));
    auto source = FileSource::open(file.path);
    if (!source.ok())
        return io_context("Read file", source.error());
    return io_step("ZIP write", copy_file_data(*source, zip));
}

StepResult write_entries(FileSink& sink, const std::vector<ArchiveSourceFile>& files)
{
    ZipWriter zip(sink);
    for (const auto& file : files)
        QB_TRY(add_file(zip, file));
    // A ZIP archive ends with its directory, so finishing must precede the flush, and the sync
    // must follow both to cover all bytes. A failing close still fails the archive.
    QB_TRY(io_step("ZIP finish", zip.finish()));
    QB_TRY(io_step("Write ZIP", sink.flush()));
    QB_TRY(io_step("Write ZIP", sink.sync()));
    return io_step("Write ZIP", sink.close());
}

} // namespace

Result<void> write_zip_archive(const std::filesystem::path& source, const std::filesystem::path& output)
{
    auto reservation = OutputReservation::try_reserve(output);
    if (!reservation)
        return Error("BUSY");
    auto files = QB_TRY(collect_files_sorted(source, true));
    return write_through_part_file(output, [&](FileSink& sink) { return write_entries(sink, files); });
}

Result<Json> create_zip_archive(
    const std::string& source_dir, const std::string& output_path, std::optional<bool> overwrite)
{
    QB_TRY(check_archive_path(output_path, zip_extension, overwrite.value_or(false)));
    auto written = runtime::run_blocking([&] { return write_zip_archive(source_dir, output_path); });
    // The outer result tells whether the task ran at all, the inner one how the write itself
    // ended.
    if (!written.ok())
        return Error(fmt::format("Task join error: {}", written.error().message));
    QB_TRY(std::move(*written));
    return Json(nullptr);
}

} // namespace qb::vault_export
