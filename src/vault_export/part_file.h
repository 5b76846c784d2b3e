#pragma once

#include "util/result.h"
#include "vault_export/io_context.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace qb::vault_export {

namespace detail {
class FileSink;
}

using StepResult = Result<void, IoContext>;

// The step's context around a failure ("<step>: <cause>").
StepResult io_step(std::string_view step, Result<void> result);

// Writes an archive the way that never leaves a half-written one under its
// name: `fill` writes "<output>.part" (created or truncated, mode 0666 before
// the umask, never through a link) and syncs and closes it; then it is
// renamed over `output`. From its creation on, a failure removes the part
// file. Failures whose cause is a full volume give the full-volume text of
// the output's folder; others keep their step text ("Create archive file:
// …", "Rename archive: …", or fill's own).
Result<void> write_through_part_file(
    const std::filesystem::path& output, const std::function<StepResult(detail::FileSink&)>& fill);

} // namespace qb::vault_export
