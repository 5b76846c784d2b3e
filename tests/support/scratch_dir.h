#pragma once

#include "util/temporary_notes.h"

#include <filesystem>

namespace qb::test {

// A fresh folder under $TMPDIR (or /tmp), removed with its content when the
// object goes away.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& child) const { return m_path / child; }

private:
    std::filesystem::path m_path;
};

// Notes of temporaries (TemporaryNotes) in a folder of this test program's
// own (it exists), removed when the program exits.
const TemporaryNotes& scratch_notes();

// Writes a file, creating its parent folders; fails the test on error.
void write_text(const std::filesystem::path& path, std::string_view content);
std::string read_text(const std::filesystem::path& path);

} // namespace qb::test
