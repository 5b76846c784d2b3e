/*
 * Fills the private data folder with a bundle that runs: its perl is a shell wrapper that passes
 * all arguments on to /usr/bin/perl.
 */
#include "support/stand_in_bundle.h"

namespace qb::test {

StandInBundle::StandInBundle(std::string_view script)
    : bundle(data / "com.quillbox.app" / "imapsync-bundle")
    , m_data_home("XDG_DATA_HOME", data.path().string())
    , m_runtime_dir("XDG_RUNTIME_DIR", runtime.path().string())
{
    write_text(bundle / "perl" / "bin" / "perl", "#!/bin/sh\nexec /usr/bin/perl \"$@\"\n");
    std::filesystem::permissions(bundle / "perl" / "bin" / "perl", std::filesystem::perms::owner_all);
    write_text(bundle / "imapsync", script);
}

} // namespace qb::test
