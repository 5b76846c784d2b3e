/*
 * Fills a part file through a sink and then commits it under the output's name. Failures travel as
 * a step's context, and only on leaving are they turned into text, where the full-volume message
 * can take the place of the step's own.
 */
#include "vault_export/part_file.h"

#include "util/disk.h"
#include "util/file_io.h"
#include "util/os_error.h"
#include "vault_export/detail/file_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qb::vault_export {

namespace {

std::filesystem::path output_folder(const std::filesystem::path& output)
{
    // A bare file name has an empty parent, which stands for the current folder.
    auto parent = output.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

std::string failure_text(const std::filesystem::path& folder, const IoContext& failure)
{
    return failure.storage_full ? disk::disk_full_error(folder).message : failure.text;
}

} // namespace

StepResult io_step(std::string_view step, Result<void> result)
{
    if (!result.ok())
        return io_context(step, result.error());
    return {};
}

Result<void> write_through_part_file(
    const std::filesystem::path& output, const std::function<StepResult(detail::FileSink&)>& fill)
{
    auto part = output;
    // Appends to the file name without a separator: "x/a.zip" becomes "x/a.zip.part", in the same
    // folder, so the rename does not cross volumes.
    part += ".part";
    auto folder = output_folder(output);
    auto file = DurableFile::create(output, part, 0666);
    if (!file.ok())
        return Error(failure_text(folder, io_context("Create archive file", os_error(file.error().sys_errno))));

    // The sink writes, syncs and closes its own descriptor; the durable file
    // keeps the other for the rename, and removes the part file on failure.
    UniqueFd duplicate(::fcntl(file->fd(), F_DUPFD_CLOEXEC, 0));
    if (!duplicate.valid())
        return Error(failure_text(folder, io_context("Create archive file", os_error(errno))));
    auto sink = detail::FileSink::adopt(std::move(duplicate));
    auto written = fill(sink);
    if (written.ok()) {
        // Runs only after `fill` has succeeded. A failed commit is stored in `written`, so it
        // leaves through the same check as a failed fill.
        if (auto committed = file->commit(); !committed.ok())
            written = io_context("Rename archive", os_error(committed.error().sys_errno));
    }
    if (!written.ok())
        return Error(failure_text(folder, written.error()));
    return {};
}

} // namespace qb::vault_export
