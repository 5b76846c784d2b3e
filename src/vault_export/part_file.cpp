#include "vault_export/part_file.h"

#include "util/disk.h"
#include "util/file_io.h"
#include "vault_export/detail/file_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qb::vault_export {

namespace {

std::filesystem::path output_folder(const std::filesystem::path& output)
{
    auto parent = output.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

std::string failure_text(const std::filesystem::path& folder, const IoContext& failure)
{
    return failure.storage_full ? disk::disk_full_error(folder) : failure.text;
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
    part += ".part";
    auto folder = output_folder(output);
    auto sink = detail::FileSink::open(part, O_CREAT | O_TRUNC, 0666);
    if (!sink.ok())
        return Error(failure_text(folder, io_context("Create archive file", sink.error())));

    auto written = fill(*sink);
    if (written.ok() && ::rename(part.c_str(), output.c_str()) != 0)
        written = io_context("Rename archive", detail::system_error(errno));
    if (!written.ok()) {
        ::unlink(part.c_str());
        return Error(failure_text(folder, written.error()));
    }
    // The archive's bytes are durable already; this makes its new name
    // durable. A failure here leaves a complete archive, so it is not reported.
    (void)fsync_directory(folder);
    return {};
}

} // namespace qb::vault_export
