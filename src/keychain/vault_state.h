#pragma once

#include "keychain/key_store.h"
#include "util/guarded.h"
#include "util/result.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qb::keychain {

// The credential vault's process-wide state, created once by the application
// and lent to every vault command: the vault lock, the key store holding the
// device secret, the cache of that secret and the once-per-run flag of its
// move to the second key-store account. Nothing of it is written to disk.
class VaultState {
public:
    // `data_dir` is the folder of "vault.enc" (the application data folder).
    VaultState(std::filesystem::path data_dir, std::unique_ptr<KeyStore> key_store);
    ~VaultState();
    VaultState(const VaultState&) = delete;
    VaultState& operator=(const VaultState&) = delete;

    const std::filesystem::path& data_dir() const { return m_data_dir; }
    KeyStore& key_store() { return *m_key_store; }

    // The vault lock: every command takes it before reading the vault and
    // holds it until it has written or given up. Fails with "Vault lock
    // error: {}" when the lock cannot be taken.
    Result<std::unique_lock<std::mutex>> lock();

    // The device-secret cache; its own lock is always taken after the vault
    // lock, for the moment of the access only.
    std::optional<std::string> cached_device_secret() const;
    void cache_device_secret(std::string secret);
    void clear_device_secret_cache();

    // True for the first caller in this process run only.
    bool claim_secret_move();

private:
    std::filesystem::path m_data_dir;
    std::unique_ptr<KeyStore> m_key_store;
    std::mutex m_vault_mutex;
    Guarded<std::optional<std::string>> m_device_secret;
    std::atomic<bool> m_secret_move_attempted { false };
};

} // namespace qb::keychain
