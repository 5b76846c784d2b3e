#pragma once

#include "support/scratch_dir.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qb::test {

// Sets (or unsets) an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_saved;
};

// A stand-in for xdg-open, first on PATH while it lives: it records each
// call's argument and exits with `exit_code`.
class FakeOpener {
public:
    explicit FakeOpener(int exit_code = 0);

    // The targets it was called with, oldest first.
    std::vector<std::string> calls() const;

private:
    ScratchDir m_dir;
    std::optional<ScopedEnv> m_path;
};

} // namespace qb::test
