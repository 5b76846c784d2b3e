#pragma once

#include "keychain/key_store.h"

#include <filesystem>
#include <memory>
#include <mutex>

namespace qb::keychain {

// Test builds only: a key store kept in a JSON file (account to secret, in the
// clear), standing in for the Secret Service where no session bus runs. Every
// call reads or rewrites the whole file, so two objects on one file see each
// other's items, as two processes see one keyring.
class FileKeyStore final : public KeyStore {
public:
    explicit FileKeyStore(std::filesystem::path file);

    Result<std::optional<std::string>> get_secret(std::string_view account) override;
    Result<void> set_secret(std::string_view account, std::string_view secret) override;
    Result<void> delete_secret(std::string_view account) override;

    // Makes later calls fail with `message`: a store that refuses writes, or
    // one that cannot be reached at all.
    enum class FailingCalls { none, writes, all };
    void set_failure(FailingCalls calls, std::string message);

private:
    Result<void> check_call(FailingCalls kind) const;

    std::filesystem::path m_file;
    std::mutex m_mutex;
    FailingCalls m_failing = FailingCalls::none;
    std::string m_failure;
};

} // namespace qb::keychain
