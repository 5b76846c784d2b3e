/*
 * Lists the files of a folder tree in an order that does not depend on how the file system returns
 * them. walk_dir descends recursively and appends to one shared list, pairing each full path with
 * its name relative to the root, and collect_files_sorted sorts the list once the whole walk has
 * succeeded.
 */
#include "vault_export/archive_files.h"

#include "util/path_components.h"
#include "util/utf8.h"

#include <algorithm>
#include <system_error>

namespace qb::vault_export {

namespace {

constexpr std::string_view manifest_name = ".manifest.json";

// `path` without the leading components of `root`, or `path` itself when it
// does not lie below it.
std::filesystem::path strip_root(const std::filesystem::path& path, const std::filesystem::path& root)
{
    // Compares whole components, so root "/data/mail" does not match "/data/mailbox/1.eml". Root
    // "/data/mail/" and path "/data/mail/in/1.eml" give "in/1.eml"; the empty component from the
    // root's trailing slash is passed over.
    auto part = path.begin();
    for (const auto& root_part : root) {
        if (root_part.empty())
            continue;
        if (part == path.end() || *part != root_part)
            return path;
        ++part;
    }
    std::filesystem::path rest;
    for (; part != path.end(); ++part)
        rest /= *part;
    return rest;
}

bool is_kept(
    std::string_view name, const std::filesystem::path& root, const std::filesystem::path& folder, bool keep_manifest)
{
    if (!name.starts_with('.'))
        return true;
    // The manifest is kept only directly in the root; a file of that name deeper down is skipped
    // like other dot names.
    return keep_manifest && name == manifest_name && same_path_components(folder, root);
}

Result<void> walk_dir(const std::filesystem::path& root, const std::filesystem::path& folder, bool keep_manifest,
    std::vector<ArchiveSourceFile>& files)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        return Error("Read dir: " + error.message(), error.value());
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const auto& entry = *entries;
        auto name = utf8::to_valid_lossy(entry.path().filename().native());
        if (!is_kept(name, root, folder, keep_manifest))
            continue;
        // An entry whose status cannot be read, such as a dangling link, counts as no folder and
        // is collected.
        std::error_code status_error;
        if (entry.is_directory(status_error)) {
            QB_TRY(walk_dir(root, entry.path(), keep_manifest, files));
            continue;
        }
        files.push_back({ relative_unix_path(strip_root(entry.path(), root)), entry.path() });
    }
    // A failed increment turns the iterator into the end iterator, so the loop just stops; without
    // this test a partial list would pass for a complete one.
    if (error)
        return Error("Dir entry: " + error.message(), error.value());
    return {};
}

} // namespace

std::string relative_unix_path(const std::filesystem::path& path)
{
    std::string out;
    for (const auto& part : path) {
        if (part.empty())
            continue;
        if (!out.empty())
            out += '/';
        out += utf8::to_valid_lossy(part.native());
    }
    return out;
}

Result<std::vector<ArchiveSourceFile>> collect_files_sorted(const std::filesystem::path& root, bool keep_manifest)
{
    std::vector<ArchiveSourceFile> files;
    QB_TRY(walk_dir(root, root, keep_manifest, files));
    std::stable_sort(files.begin(), files.end(), [](const ArchiveSourceFile& a, const ArchiveSourceFile& b) {
        // Names can tie because different invalid bytes all become U+FFFD; the raw path then
        // settles the order.
        if (a.name != b.name)
            return a.name < b.name; // std::string compares bytes as unsigned char
        return a.path.native() < b.path.native();
    });
    return files;
}

} // namespace qb::vault_export
