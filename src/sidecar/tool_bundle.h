#pragma once

#include "util/result.h"

#include <filesystem>
#include <vector>

namespace qb::sidecar {

// Where the bundle comes from and goes to.
struct BundleLocations {
    // "<application folder>/imapsync-bundle": perl/bin/perl and the imapsync script.
    std::filesystem::path bundle_dir;
    // imapsync-bundle.tar.gz candidates, tried in order.
    std::vector<std::filesystem::path> archive_candidates;
};

// The application's own locations: the bundle in the data folder; the archive
// in the resources beside the executable ("../Resources", then "resources"),
// or in QB_IMAPSYNC_RESOURCES_DIR when the build sets it. Never the working
// directory, where anyone could plant a program that would get the passwords.
BundleLocations default_bundle_locations();

// Unpacks the archive into the bundle folder when the folder is incomplete or
// was unpacked from a different archive (size and modification time), and
// returns the folder. Unpacking goes to "imapsync-bundle.new" and is swapped
// in by renames, so a half-unpacked bundle is never used; when tar fails, a
// complete old bundle stays in use. One call at a time per process.
Result<std::filesystem::path> ensure_imapsync_bundle(const BundleLocations& locations);
Result<std::filesystem::path> ensure_imapsync_bundle();

} // namespace qb::sidecar
