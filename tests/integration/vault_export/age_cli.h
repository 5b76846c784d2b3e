#pragma once

#include <filesystem>
#include <string>

namespace qb::test {

// Runs Debian's `age` command, which reads passphrases only from a terminal:
// the child gets a pseudo-terminal, and each passphrase prompt is answered.
struct AgeCliRun {
    int exit_code = -1;
    std::string terminal; // what the command wrote to the terminal
};

// `age -d -o <out> <in>` answering the passphrase prompt.
AgeCliRun age_decrypt(const std::filesystem::path& in, const std::filesystem::path& out, const std::string& passphrase);

// `age -p -o <out> <in>` answering the prompt and its confirmation.
AgeCliRun age_encrypt(const std::filesystem::path& in, const std::filesystem::path& out, const std::string& passphrase);

} // namespace qb::test
