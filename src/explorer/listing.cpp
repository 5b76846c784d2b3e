/*
 * Lists mail and archive files below a folder and reads byte ranges from single files. Both entry
 * points first resolve the requested path against the allowed roots and then work on the result. A
 * listing collects its entries in Walk, which stops with an error once a limit is passed, and
 * sorts them after the walk has ended. Descriptors are checked after opening where the file could
 * have changed since its path was resolved.
 */
#include "explorer/listing.h"

#include "explorer/sandbox.h"
#include "util/unicode.h"
#include "util/unique_fd.h"
#include "util/utf8.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <tuple>

namespace qb::explorer {

namespace fs = std::filesystem;

namespace {

constexpr const char* not_found = "NOT_FOUND";
constexpr const char* read_failed = "READ_FAILED";
constexpr const char* too_many = "TOO_MANY_FILES";
constexpr const char* too_large = "TOO_LARGE";

// One kept file together with its sort keys. The two keys are computed once when the entry is
// found, so that sorting does not lower-case the names again at each comparison.
struct Listed {
    std::string path;
    std::string name;
    std::uint64_t size = 0;
    std::string folder; // empty: directly in the listed folder
    std::string folder_key; // lower-cased
    std::string name_key;
    // Position in the order of discovery. It is the last sort key and makes the order total, which
    // std::ranges::sort needs because it is not stable.
    std::size_t found = 0;
};

bool has_listed_extension(std::string_view name)
{
    auto dot = name.rfind('.');
    // A dot at index 0 marks a hidden name such as ".zip", not an extension.
    if (dot == std::string_view::npos || dot == 0)
        return false;
    auto extension = name.substr(dot + 1);
    return std::ranges::any_of(explorer_extensions, [&](std::string_view known) {
        // Only the name's side is lower-cased, so the entries of explorer_extensions must be lower
        // case themselves. "Inbox.EML" matches "eml"; "Inbox." has an empty extension and matches
        // nothing.
        return known.size() == extension.size()
            && std::equal(known.begin(), known.end(), extension.begin(),
                [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
    });
}

// Turns the folder names below the base into the shown folder: "2023" and "Q1" give "2023/Q1", and
// no parts give an empty string.
std::string join(const std::vector<std::string>& parts)
{
    std::string joined;
    for (const auto& part : parts) {
        if (!joined.empty())
            joined += '/';
        joined += part;
    }
    return joined;
}

// The size of a kept entry, or none when the entry is not kept: a regular
// file's own size, a link's target when it is a regular file in the roots.
std::optional<std::uint64_t> kept_size(
    int folder_fd, const char* name, unsigned char type, const std::string& full, const std::vector<std::string>& roots)
{
    struct stat info { };
    // A regular file whose size cannot be read is still listed, with size 0.
    if (type == DT_REG)
        return ::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 ? std::uint64_t(info.st_size) : 0;
    if (type != DT_LNK)
        return std::nullopt;
    std::error_code error;
    auto target = fs::canonical(full, error);
    // The resolved target is tested, not the link's own path, so a link inside the roots cannot
    // bring in a file outside them.
    if (error || !path_in_allowed_roots(target, roots))
        return std::nullopt;
    if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return std::uint64_t(info.st_size);
}

// Some file systems leave d_type as DT_UNKNOWN; the type then comes from fstatat. Links are not
// followed there, so a link is still reported as DT_LNK and goes through the root check of
// kept_size.
unsigned char entry_type(int folder_fd, const dirent& entry)
{
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type;
    struct stat info { };
    if (::fstatat(folder_fd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return DT_UNKNOWN;
    if (S_ISDIR(info.st_mode))
        return DT_DIR;
    if (S_ISREG(info.st_mode))
        return DT_REG;
    if (S_ISLNK(info.st_mode))
        return DT_LNK;
    return DT_UNKNOWN;
}

// Walks one folder tree with an explicit stack instead of recursion, so deep nesting does not use
// up the call stack. It keeps references to the roots and limits, which must outlive it. An object
// serves one run, as the entries and the count of names read are not reset.
class Walk {
public:
    Walk(const std::vector<std::string>& roots, const ListLimits& limits)
        : m_roots(roots)
        , m_limits(limits)
    {
    }

    Result<void> run(const std::string& base)
    {
        // Pairs of a folder's full path and its name parts below the base. The base has no parts,
        // so files directly in it get an empty folder.
        std::vector<std::pair<std::string, std::vector<std::string>>> stack { { base, {} } };
        m_folders = 1;
        bool first = true;
        while (!stack.empty()) {
            auto [folder, parts] = std::move(stack.back());
            stack.pop_back();
            // Below the listed folder, a link planted in place of a folder
            // since it was read is not followed.
            int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (first ? 0 : O_NOFOLLOW);
            int fd = ::open(folder.c_str(), flags);
            // On success the DIR owns the descriptor and closedir closes it; only when fdopendir
            // fails must it be closed by hand.
            DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
            if (!dir) {
                if (fd >= 0)
                    ::close(fd);
                // Failing to open the listed folder fails the listing, while a subfolder that
                // cannot be opened is left out.
                if (first)
                    return Error(read_failed);
                continue;
            }
            first = false;
            // The result is held until the directory is closed, so an error does not leak the
            // descriptor.
            auto read = read_folder(dir, folder, parts, stack);
            ::closedir(dir);
            QB_TRY(std::move(read));
        }
        return {};
    }

    std::vector<Listed>& entries() { return m_entries; }

private:
    Result<void> read_folder(DIR* dir, const std::string& folder, const std::vector<std::string>& parts,
        std::vector<std::pair<std::string, std::vector<std::string>>>& stack)
    {
        int fd = ::dirfd(dir);
        while (const dirent* entry = ::readdir(dir)) {
            std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            // Counted before the filters below, so hidden and unwanted names use up the limit too.
            // This bounds the work and not just the size of the answer.
            if (++m_read > m_limits.entries)
                return Error(too_many);
            if (name.starts_with('.') || !utf8::is_valid(name))
                continue;
            auto type = entry_type(fd, *entry);
            // A base of "/" already ends in a slash, which avoids "//name".
            std::string full = folder.ends_with('/') ? folder + std::string(name) : folder + "/" + std::string(name);
            if (type == DT_DIR) {
                // Counted when found and not when opened, which also bounds the growth of the
                // stack.
                if (++m_folders > m_limits.folders)
                    return Error(too_many);
                auto below = parts;
                below.emplace_back(name);
                stack.emplace_back(std::move(full), std::move(below));
                continue;
            }
            if (!has_listed_extension(name))
                continue;
            auto size = kept_size(fd, entry->d_name, type, full, m_roots);
            // The name was checked above, but the base in front of it may still hold bytes that
            // are not UTF-8.
            if (!size || !utf8::is_valid(full))
                continue;
            // Tested before the insertion: exactly m_limits.files entries are allowed, and one
            // more fails the listing.
            if (m_entries.size() >= m_limits.files)
                return Error(too_many);
            Listed listed { full, std::string(name), *size, join(parts), {}, {}, m_entries.size() };
            listed.folder_key = unicode::to_lower_full(listed.folder);
            listed.name_key = unicode::to_lower_full(listed.name);
            m_entries.push_back(std::move(listed));
        }
        return {};
    }

    const std::vector<std::string>& m_roots;
    const ListLimits& m_limits;
    std::vector<Listed> m_entries;
    std::uint64_t m_read = 0;
    std::uint64_t m_folders = 0;
};

Json entry_json(const Listed& listed)
{
    Json entry = Json::object();
    entry["path"] = listed.path;
    entry["name"] = listed.name;
    entry["size"] = listed.size;
    if (!listed.folder.empty())
        entry["folder"] = listed.folder;
    return entry;
}

Result<Json> single_file(const std::string& base, std::uint64_t size)
{
    auto name = fs::path(base).filename().string();
    // The base is checked whole, which covers the name too; the root path has no file name.
    if (name.empty() || !utf8::is_valid(base))
        return Error(read_failed);
    Listed listed { base, name, size, {}, {}, {}, 0 };
    return Json::array({ entry_json(listed) });
}

} // namespace

Result<Json> list_files(const std::string& path, const std::vector<std::string>& roots, const ListLimits& limits)
{
    auto canonical = QB_TRY(resolve_allowed_path(path, roots));
    // Checks use the canonical path, while the answer's paths are built from this base.
    std::string base = display_base(path, canonical);
    struct stat info { };
    if (::stat(canonical.c_str(), &info) != 0)
        return Error(read_failed);
    if (S_ISREG(info.st_mode))
        return single_file(base, std::uint64_t(info.st_size));
    if (!S_ISDIR(info.st_mode))
        return Error(read_failed);
    Walk walk(roots, limits);
    QB_TRY(walk.run(base));
    auto& entries = walk.entries();
    std::ranges::sort(entries, [](const Listed& a, const Listed& b) {
        return std::tie(a.folder_key, a.name_key, a.path, a.found)
            < std::tie(b.folder_key, b.name_key, b.path, b.found);
    });
    Json listing = Json::array();
    for (const auto& listed : entries)
        listing.push_back(entry_json(listed));
    return listing;
}

Result<framework::SealedBytes> read_range(
    const std::string& path, std::uint64_t offset, std::uint32_t len, const std::vector<std::string>& roots)
{
    // Refused before the path is looked at, so an oversized request gives the same error for any
    // path.
    if (len > max_read_bytes)
        return Error(too_large);
    auto canonical = QB_TRY(resolve_allowed_path(path, roots));
    // Opened without blocking, so a FIFO planted under the name cannot hang
    // the read; the type is checked on the open descriptor.
    UniqueFd fd(::open(canonical.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    // The file can vanish between resolving and opening, so a missing file is told apart here as
    // well.
    if (!fd.valid())
        return Error(errno == ENOENT ? not_found : read_failed);
    struct stat info { };
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return Error(read_failed);
    auto size = std::uint64_t(info.st_size);
    // For a file of 1000 bytes, offset 900 and len 200 give 100. An offset at or past the end
    // gives 0 and keeps the unsigned subtraction from wrapping.
    auto wanted = offset >= size ? 0 : std::min<std::uint64_t>(len, size - offset);
    // Straight from the file into the memory file the answer is handed to the
    // page in: neither zeroed nor copied through this process's memory.
    auto read = framework::sealed_copy_of_range(fd.get(), offset, std::size_t(wanted));
    if (!read)
        return Error(read_failed);
    return std::move(*read);
}

} // namespace qb::explorer
