/*
 * Moves OAuth access tokens out of two account configurations into files of their own, and deletes
 * those files when the record that owns them goes away. write_access_token_file copies both
 * accounts, writes one file for each copy that needs it and puts the file's path where the token
 * was. The record of paths travels inside the result, so a failure on the second account removes
 * the first one's file through the destructor. Registration with the exit clean-up list is a
 * separate, later step, which release undoes together with the files.
 */
#include "sidecar/token_files.h"

#include "util/app_dirs.h"
#include "util/file_io.h"
#include "util/hex.h"
#include "util/random.h"
#include "util/unique_fd.h"
#include "util/utf8.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

namespace qb::sidecar {

namespace {

std::string random_file_name()
{
    std::array<std::uint8_t, 16> bytes {};
    fill_random(bytes);
    return "quillbox-token-" + hex::encode_lower(bytes);
}

Result<std::filesystem::path> write_token(const std::filesystem::path& folder, std::string_view token)
{
    auto path = folder / random_file_name();
    // Create-new without following links: nothing planted under that name is reused.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        return errno_error(path.string(), errno);
    std::string content = std::string(token) + "\n";
    auto written = write_all(fd.get(), content);
    // The file exists by now but no record owns it yet, so a failed write has to delete it here.
    if (!written.ok()) {
        ::unlink(path.c_str());
        return written.error();
    }
    return path;
}

// An oauth2 account without a token is left as it is, which lets replace_token dereference the
// optional unchecked.
bool needs_token_file(const imap_client::AccountConfig& account)
{
    return account.auth_method == "oauth2" && account.oauth_access_token.has_value();
}

} // namespace

struct TokenFileWriter {
    static Result<void> replace_token(
        TokenFiles& files, const std::filesystem::path& folder, imap_client::AccountConfig& account)
    {
        auto path = QB_TRY(write_token(folder, *account.oauth_access_token));
        account.oauth_access_token = utf8::to_valid_lossy(path.string());
        // Recorded only once the file is complete, and moved last because the line above still
        // reads the path.
        files.m_paths.push_back(std::move(path));
        return {};
    }
};

TokenFiles::TokenFiles(TokenFiles&& other) noexcept
    : m_paths(std::exchange(other.m_paths, {}))
    , m_registry(std::exchange(other.m_registry, nullptr))
{
}

TokenFiles& TokenFiles::operator=(TokenFiles&& other) noexcept
{
    // Without this test a self-move would delete files still in use.
    if (this != &other) {
        release();
        m_paths = std::exchange(other.m_paths, {});
        m_registry = std::exchange(other.m_registry, nullptr);
    }
    return *this;
}

TokenFiles::~TokenFiles()
{
    release();
}

void TokenFiles::release()
{
    for (const auto& path : m_paths)
        ::unlink(path.c_str());
    // The paths must still be filled in here, so they are cleared only afterwards. A null registry
    // means that the files were never registered or were moved away.
    if (m_registry)
        m_registry->remove(m_paths);
    m_paths.clear();
    m_registry = nullptr;
}

Result<TokenizedAccounts> write_access_token_file(
    const imap_client::AccountConfig& source, const imap_client::AccountConfig& destination)
{
    TokenizedAccounts result { source, destination, {} };
    if (!needs_token_file(source) && !needs_token_file(destination))
        return result;
    auto written = [&]() -> Result<void> {
        auto folder = QB_TRY(private_temp_dir());
        for (auto* account : { &result.source, &result.destination }) {
            if (needs_token_file(*account))
                QB_TRY(TokenFileWriter::replace_token(result.files, folder, *account));
        }
        return {};
    }();
    // On failure `result` (and with it a file already written) is dropped.
    if (!written.ok())
        return Error("Could not write the access token file: " + written.error().message, written.error().sys_errno);
    return result;
}

void register_temp_files(TokenFiles& files, TempFileRegistry& registry)
{
    registry.add(files.m_paths);
    files.m_registry = &registry;
}

} // namespace qb::sidecar
