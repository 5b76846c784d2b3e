#pragma once

#include "keychain/key_store.h"

#include <gtest/gtest.h>

#include <string>

namespace qb::keychain::test {

// What every key store must do, as the device-secret code relies on it:
// a missing item is no error, storing replaces, deleting twice is fine.
inline void expect_key_store_contract(KeyStore& store, const std::string& account)
{
    ASSERT_TRUE(store.delete_secret(account).ok());
    auto missing = store.get_secret(account);
    ASSERT_TRUE(missing.ok()) << missing.error().message;
    EXPECT_FALSE(*missing);

    for (std::string secret : { "first secret", "second sécret" }) {
        auto stored = store.set_secret(account, secret);
        ASSERT_TRUE(stored.ok()) << stored.error().message;
        auto found = store.get_secret(account);
        ASSERT_TRUE(found.ok()) << found.error().message;
        EXPECT_EQ(*found, secret);
    }

    ASSERT_TRUE(store.delete_secret(account).ok());
    EXPECT_FALSE(store.get_secret(account).value());
    EXPECT_TRUE(store.delete_secret(account).ok());
}

} // namespace qb::keychain::test
