/*
 * Hands out the vault mutex as an owning lock and keeps the device secret in memory, wiping it
 * before it is replaced, dropped or destroyed with the object.
 */
#include "keychain/vault_state.h"

#include "keychain/detail/vault_crypto.h"

#include <system_error>

namespace qb::keychain {

VaultState::VaultState(std::filesystem::path data_dir, std::unique_ptr<KeyStore> key_store)
    : m_data_dir(std::move(data_dir))
    , m_key_store(std::move(key_store))
{
}

VaultState::~VaultState()
{
    clear_device_secret_cache();
}

Result<std::unique_lock<std::mutex>> VaultState::lock()
{
    // std::mutex reports a failed lock by throwing; callers expect a Result.
    try {
        return std::unique_lock(m_vault_mutex);
    } catch (const std::system_error& error) {
        return Error(std::string("Vault lock error: ") + error.what());
    }
}

std::optional<std::string> VaultState::cached_device_secret() const
{
    return m_device_secret.copy();
}

void VaultState::cache_device_secret(std::string secret)
{
    m_device_secret.with([&](std::optional<std::string>& cached) {
        // Assigning first could release the old buffer with the secret still in it.
        if (cached)
            detail::wipe(*cached);
        cached = std::move(secret);
    });
}

void VaultState::clear_device_secret_cache()
{
    m_device_secret.with([](std::optional<std::string>& cached) {
        if (cached)
            detail::wipe(*cached);
        cached.reset();
    });
}

bool VaultState::claim_secret_move()
{
    // exchange returns the previous value, false just once, so two racing threads cannot both win.
    return !m_secret_move_attempted.exchange(true);
}

} // namespace qb::keychain
