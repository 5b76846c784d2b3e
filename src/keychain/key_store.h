#pragma once

#include "util/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace qb::keychain {

// The user's secret store, holding generic passwords named by an account
// under the application's service "com.quillbox.app". Error texts are the
// store's own, without prefix. Calls may block (D-Bus round trips): use them
// from the blocking pool only. Implementations are safe to call from any
// thread.
class KeyStore {
public:
    virtual ~KeyStore() = default;

    // The stored secret, or nullopt when the account has no item.
    virtual Result<std::optional<std::string>> get_secret(std::string_view account) = 0;
    // Replaces the account's secret, or adds an item.
    virtual Result<void> set_secret(std::string_view account, std::string_view secret) = 0;
    // Removes the account's item; an account without item is no error.
    virtual Result<void> delete_secret(std::string_view account) = 0;
};

constexpr std::string_view key_store_service = "com.quillbox.app";

} // namespace qb::keychain
