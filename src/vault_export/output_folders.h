#pragma once

#include "util/guarded.h"

#include <string>
#include <vector>

namespace qb::vault_export {

// The folders this run of the application produced (export folders, restored
// archives): each path at most once, compared component by component (a
// doubled or trailing separator makes no difference). Owned by the
// application for the whole process; it only grows and is not stored.
class OutputFolders {
public:
    void add(const std::string& path);
    std::vector<std::string> list() const { return m_folders.copy(); }

private:
    Guarded<std::vector<std::string>> m_folders;
};

} // namespace qb::vault_export
