/*
 * Gives a test a changed environment for the life of an object. FakeOpener writes a shell script
 * into a scratch folder and puts that folder first on PATH through a ScopedEnv; each run of the
 * script appends a line to a file there, which calls() reads back.
 */
#include "support/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fmt/format.h>
#include <sstream>
#include <sys/stat.h>

namespace qb::test {

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value)
    : m_name(std::move(name))
{
    if (const char* old = std::getenv(m_name.c_str()))
        m_saved = old;
    if (value)
        ::setenv(m_name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

ScopedEnv::~ScopedEnv()
{
    if (m_saved)
        ::setenv(m_name.c_str(), m_saved->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

FakeOpener::FakeOpener(int exit_code)
{
    auto script = m_dir / "xdg-open";
    write_text(script,
        fmt::format("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{}'\nexit {}\n", (m_dir / "calls").string(), exit_code));
    ::chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    // Members go in reverse order, so PATH is restored before the scratch folder is removed.
    m_path.emplace("PATH", m_dir.path().string() + ":" + (path ? path : "/usr/bin:/bin"));
}

std::vector<std::string> FakeOpener::calls() const
{
    std::vector<std::string> lines;
    // The script's first run creates the file; until then the list is empty.
    if (!std::filesystem::exists(m_dir / "calls"))
        return lines;
    std::istringstream text(read_text(m_dir / "calls"));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

} // namespace qb::test
