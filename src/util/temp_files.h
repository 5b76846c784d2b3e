#pragma once

#include "util/guarded.h"

#include <filesystem>
#include <vector>

namespace qb {

// Files to delete when the process exits (the token files of a running job).
// Owned by the application for the whole process; any thread may use it.
class TempFileRegistry {
public:
    void add(const std::vector<std::filesystem::path>& files);
    // Takes `files` off the list (their owner deleted them already).
    void remove(const std::vector<std::filesystem::path>& files);
    // Empties the list and deletes each file listed (links as links).
    void delete_all();
    std::vector<std::filesystem::path> listed() const { return m_files.copy(); }

private:
    Guarded<std::vector<std::filesystem::path>> m_files;
};

} // namespace qb
