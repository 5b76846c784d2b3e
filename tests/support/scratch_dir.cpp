/*
 * Gives tests folders that vanish with their object, and helpers to write and read whole files in
 * binary mode.
 */
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace qb::test {

ScratchDir::ScratchDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qb-test-XXXXXX";
    // mkdtemp replaces the X's in place, so m_path is taken from the buffer afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

ScratchDir::~ScratchDir()
{
    // With an error code a failed removal does not throw from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

const TemporaryNotes& scratch_notes()
{
    // Built before `notes`, so it is destroyed after it.
    static ScratchDir folder;
    static TemporaryNotes notes = [] {
        std::filesystem::create_directory(folder / "notes");
        return TemporaryNotes(folder / "notes");
    }();
    return notes;
}

void write_text(const std::filesystem::path& path, std::string_view content)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // A failure leaves only this function; the calling test goes on.
    ASSERT_TRUE(out.good()) << "could not write " << path;
}

// A file that cannot be opened reads as an empty string.
std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace qb::test
