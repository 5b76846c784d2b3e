#pragma once

#include "support/environment.h"
#include "support/scratch_dir.h"

#include <filesystem>
#include <string_view>

namespace qb::test {

// An imapsync bundle whose script is a test's stand-in, in a private data
// folder and runtime folder (XDG_DATA_HOME and XDG_RUNTIME_DIR point at them
// while the record lives).
class StandInBundle {
public:
    explicit StandInBundle(std::string_view script);

    ScratchDir data;
    ScratchDir runtime;
    // "<data>/com.quillbox.app/imapsync-bundle": perl/bin/perl and imapsync.
    std::filesystem::path bundle;

private:
    ScopedEnv m_data_home;
    ScopedEnv m_runtime_dir;
};

} // namespace qb::test
