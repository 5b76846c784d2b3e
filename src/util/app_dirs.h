#pragma once

#include "util/result.h"

#include <filesystem>

namespace qb {

// The application's data folder: "$XDG_DATA_HOME/com.quillbox.app", else
// "~/.local/share/com.quillbox.app"; "./com.quillbox.app" when no home folder
// is known. Not created here.
std::filesystem::path app_data_dir();

// The per-user private temporary folder: $XDG_RUNTIME_DIR when set, else
// "quillbox-<uid>" under $TMPDIR or /tmp, created with mode 0700. A folder that
// is a link, not ours or open to others is refused, so that no other local
// user can plant or read our token files there.
Result<std::filesystem::path> private_temp_dir();

} // namespace qb
