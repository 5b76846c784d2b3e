/*
 * Stores, finds and clears passwords through libsecret's blocking calls. The three methods reach
 * the same item only because they pass the same schema and the same service and account
 * attributes. The class holds no state of its own; failures come back as a GError, which
 * take_error converts and frees.
 */
#include "keychain/libsecret_key_store.h"

#include "keychain/detail/vault_crypto.h"

#include <libsecret/secret.h>

#include <string>

namespace qb::keychain {

namespace {

// The entry with a null name ends the attribute list. Without a flag to the contrary libsecret
// also matches the schema name, so renaming it would hide items already stored.
const SecretSchema device_secret_schema = {
    "com.quillbox.app.Credential",
    SECRET_SCHEMA_NONE,
    {
        { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
        { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
        { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
    },
};

// Takes a GError out of its owner and turns it into our error.
Error take_error(GError* error)
{
    // The message belongs to the GError, so it is copied before the error is freed. Only the local
    // pointer is reset; the caller must not use its own afterwards.
    std::string text = error && error->message ? error->message : "unknown Secret Service error";
    g_clear_error(&error);
    return Error(std::move(text));
}

class LibsecretKeyStore final : public KeyStore {
public:
    Result<std::optional<std::string>> get_secret(std::string_view account) override
    {
        std::string name(account);
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(&device_secret_schema, nullptr, &error, "service",
            key_store_service.data(), "account", name.c_str(), nullptr);
        // A null secret means either a failure or no item, so the error is tested first.
        if (error)
            return take_error(error);
        if (!secret)
            return std::optional<std::string>();
        std::string value(secret);
        secret_password_free(secret); // wipes its copy
        return std::optional<std::string>(std::move(value));
    }

    Result<void> set_secret(std::string_view account, std::string_view secret) override
    {
        std::string name(account);
        std::string value(secret);
        std::string label = std::string(key_store_service) + " " + name;
        GError* error = nullptr;
        gboolean stored = secret_password_store_sync(&device_secret_schema, SECRET_COLLECTION_DEFAULT, label.c_str(),
            value.c_str(), nullptr, &error, "service", key_store_service.data(), "account", name.c_str(), nullptr);
        // Wiped before the result is looked at, so that a failed store clears this copy too.
        detail::wipe(value);
        if (!stored)
            return take_error(error);
        return {};
    }

    Result<void> delete_secret(std::string_view account) override
    {
        std::string name(account);
        GError* error = nullptr;
        secret_password_clear_sync(&device_secret_schema, nullptr, &error, "service", key_store_service.data(),
            "account", name.c_str(), nullptr);
        // The call's return value tells whether something was removed; testing the error instead
        // lets a missing item succeed.
        if (error)
            return take_error(error);
        return {};
    }
};

} // namespace

std::unique_ptr<KeyStore> make_libsecret_key_store()
{
    return std::make_unique<LibsecretKeyStore>();
}

} // namespace qb::keychain
