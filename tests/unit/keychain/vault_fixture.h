#pragma once

#include "keychain/detail/vault_file.h"
#include "keychain/file_key_store.h"
#include "keychain/vault_state.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace qb::keychain::test {

// A vault folder and a file-backed key store in a scratch folder, with the
// vault's process state. restart() stands for a new run of the process: the
// files stay, the in-memory state (cache, move flag) starts over.
class VaultFixture : public ::testing::Test {
protected:
    VaultFixture() { restart(); }

    void restart()
    {
        auto store = std::make_unique<FileKeyStore>(m_scratch / "keyring.json");
        m_store = store.get();
        m_state = std::make_unique<VaultState>(data_dir(), std::move(store));
    }

    std::filesystem::path data_dir() const { return m_scratch / "data"; }
    std::filesystem::path vault_file() const { return data_dir() / "vault.enc"; }
    VaultState& state() { return *m_state; }
    FileKeyStore& store() { return *m_store; }

    std::optional<std::string> stored_secret(std::string_view account)
    {
        auto secret = m_store->get_secret(account);
        EXPECT_TRUE(secret.ok());
        return secret.ok() ? *secret : std::nullopt;
    }

    detail::Vault vault_on_disk()
    {
        auto vault = detail::load_vault(data_dir());
        EXPECT_TRUE(vault.ok()) << vault.error().message;
        return vault.ok() ? *vault : detail::Vault {};
    }

    void put_vault(const detail::Vault& vault) { ASSERT_TRUE(detail::write_vault(data_dir(), vault).ok()); }

    qb::test::ScratchDir m_scratch;

private:
    FileKeyStore* m_store = nullptr;
    std::unique_ptr<VaultState> m_state;
};

} // namespace qb::keychain::test
