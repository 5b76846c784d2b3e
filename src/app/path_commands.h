#pragma once

#include "util/json.h"
#include "util/result.h"

#include <filesystem>
#include <string>

namespace qb::app {

// True for an application bundle or installer by its name (".app", ".pkg",
// ".command", ".exe"); an export folder named like one ("backup-x.app") only
// when it really is a bundle (has "Contents").
bool is_program_path(const std::filesystem::path& path);

// True for what the desktop's opener would start rather than show: a
// ".desktop" launcher, an AppImage, a package or installer (".deb", ".rpm",
// Flatpak and Snap files, ".jar", ".run", ".sh", ".msi"), or a regular file
// with an execute bit.
bool is_launchable_file(const std::filesystem::path& path);

// Commands.
Json path_exists(const std::string& path);
Result<Json> open_folder(const std::string& path);

} // namespace qb::app
