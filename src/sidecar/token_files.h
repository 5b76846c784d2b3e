#pragma once

#include "imap_client/account_config.h"
#include "util/result.h"
#include "util/temp_files.h"

#include <filesystem>
#include <vector>

namespace qb::sidecar {

// The OAuth access token files of one job. Owns them: dropping the record
// deletes each file and removes it from the exit clean-up list it was
// registered in, so no token outlives the job on disk.
class TokenFiles {
public:
    TokenFiles() = default;
    TokenFiles(TokenFiles&& other) noexcept;
    TokenFiles& operator=(TokenFiles&& other) noexcept;
    TokenFiles(const TokenFiles&) = delete;
    TokenFiles& operator=(const TokenFiles&) = delete;
    ~TokenFiles();

    // In the order written: source first, then destination.
    const std::vector<std::filesystem::path>& paths() const { return m_paths; }

private:
    friend struct TokenFileWriter;
    friend void register_temp_files(TokenFiles& files, TempFileRegistry& registry);
    void release();

    std::vector<std::filesystem::path> m_paths;
    // The registry outlives every job (the application owns it for the
    // whole process), so a plain pointer is safe.
    TempFileRegistry* m_registry = nullptr;
};

struct TokenizedAccounts {
    imap_client::AccountConfig source;
    imap_client::AccountConfig destination;
    TokenFiles files;
};

// Copies of both accounts in which each OAuth account's token is replaced by
// the path of a new file "quillbox-token-<32 hex digits>" (mode 0600, the
// token and a line feed) in the private temporary folder. Any failure:
// "Could not write the access token file: {}", with no file of this call left.
Result<TokenizedAccounts> write_access_token_file(
    const imap_client::AccountConfig& source, const imap_client::AccountConfig& destination);

// Lists the files for deletion at exit and links that list to the record.
void register_temp_files(TokenFiles& files, TempFileRegistry& registry);

} // namespace qb::sidecar
