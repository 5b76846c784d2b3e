#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace qb::test {

// Every regular entry of an encrypted tar.gz archive, read with the archive
// module's own age, gzip and tar readers, by name; an empty map on failure
// with the reason in `error`.
std::map<std::string, std::string> read_vault_entries(
    const std::filesystem::path& vault, const std::string& password, std::string& error);

// The age payload of a file, whole.
bool decrypt_age_file(
    const std::filesystem::path& file, const std::string& passphrase, std::string& plaintext, std::string& error);

// Writes `plaintext` as an age file with one scrypt stanza (work factor 18),
// through the archive module's own writer.
bool encrypt_age_file(const std::filesystem::path& file, const std::string& passphrase, const std::string& plaintext);

} // namespace qb::test
