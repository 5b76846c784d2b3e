/*
 * Keeps a guarded list of paths and unlinks them on request; a path added twice is listed twice,
 * one removal drops both copies, and a failed unlink is ignored.
 */
#include "util/temp_files.h"

#include <unistd.h>

#include <algorithm>

namespace qb {

void TempFileRegistry::add(const std::vector<std::filesystem::path>& files)
{
    m_files.with([&](auto& listed) { listed.insert(listed.end(), files.begin(), files.end()); });
}

void TempFileRegistry::remove(const std::vector<std::filesystem::path>& files)
{
    m_files.with([&](auto& listed) {
        std::erase_if(listed, [&](const auto& entry) { return std::ranges::find(files, entry) != files.end(); });
    });
}

void TempFileRegistry::delete_all()
{
    for (const auto& path : m_files.take())
        ::unlink(path.c_str());
}

} // namespace qb
