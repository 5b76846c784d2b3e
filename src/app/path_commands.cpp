/*
 * Tells whether a path exists, and opens a folder with the desktop's default application unless
 * that would start a program. open_folder asks is_program_path and is_launchable_file about the
 * path as given and again about its resolved form before the opener is called.
 */
#include "app/path_commands.h"

#include "framework/opener.h"
#include "util/unicode.h"
#include "util/utf8.h"

#include <array>
#include <fmt/format.h>
#include <sys/stat.h>
#include <system_error>

namespace qb::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view program_refusal = "This folder is a program or an installer and is not opened.";

// Metadata readable, following links.
bool exists_following_links(const fs::path& path)
{
    struct stat info { };
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

std::string last_component_text(const fs::path& path)
{
    fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..")
        return {};
    // For matching names only: invalid bytes are replaced, so the text may no longer name the
    // file.
    return utf8::to_valid_lossy(name.native());
}

} // namespace

bool is_program_path(const fs::path& path)
{
    // Lower-cased so that "Setup.EXE" matches ".exe".
    std::string name = unicode::to_lower_full(last_component_text(path));
    constexpr std::array program_suffixes { ".app", ".pkg", ".command", ".exe" };
    bool program_name = false;
    for (std::string_view suffix : program_suffixes)
        program_name = program_name || name.ends_with(suffix);
    if (!program_name)
        return false;
    // The prefixes are matched in lower case too, but "Contents" is looked up on disk exactly as
    // written.
    if (name.starts_with("backup-") || name.starts_with("archive-"))
        return exists_following_links(path / "Contents");
    return true;
}

bool is_launchable_file(const fs::path& path)
{
    // Handed to the opener, each of these starts a program or an installer
    // (a package manager, Flatpak, Snap, a Java runtime, Wine) instead of
    // being shown.
    constexpr std::array launcher_suffixes { ".desktop", ".appimage", ".deb", ".rpm", ".flatpak", ".flatpakref",
        ".flatpakrepo", ".snap", ".jar", ".run", ".sh", ".msi" };
    std::string name = unicode::to_lower_full(last_component_text(path));
    for (std::string_view suffix : launcher_suffixes) {
        if (name.ends_with(suffix))
            return true;
    }
    struct stat info { };
    // stat follows links, so a link is judged by its target. Folders are left out because their
    // execute bits only mean that they can be entered; for a regular file any one of the three
    // bits is enough, as in 0744.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0;
}

Json path_exists(const std::string& path)
{
    // A relative path gives false even when it exists.
    return path.starts_with('/') && exists_following_links(path);
}

Result<Json> open_folder(const std::string& path)
{
    // A relative path would depend on the working folder, and one starting
    // with "-" would reach the opener as an option.
    if (!path.starts_with('/') || !exists_following_links(path))
        return Error(fmt::format("Folder not found: {}", path));
    auto refused
        = [](const fs::path& candidate) { return is_program_path(candidate) || is_launchable_file(candidate); };
    if (refused(path))
        return Error(std::string(program_refusal));
    // Resolving shows what the text hides: a link "/home/docs" to "/opt/x.app", or "/opt/x.app/",
    // whose last component is empty because of the final slash.
    std::error_code error;
    fs::path resolved = fs::canonical(path, error);
    if (!error && refused(resolved))
        return Error(std::string(program_refusal));
    if (auto opened = framework::open_with_default_checked(path); !opened)
        return Error(fmt::format("Could not open folder: {}", opened.error().message));
    return Json(nullptr);
}

} // namespace qb::app
