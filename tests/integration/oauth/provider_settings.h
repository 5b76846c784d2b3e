#pragma once

#include "oauth/https_client.h"
#include "oauth/oauth_settings.h"

#include <cstdint>

namespace qb::oauth::testing {

// Settings that point every endpoint at 127.0.0.1 (the fake provider's port
// is set through the HTTPS client's test port) with recognisable values.
inline OAuthSettings local_settings()
{
    return OAuthSettings {
        "google-client",
        "google-secret-value",
        "microsoft-client",
        "https://127.0.0.1/o/oauth2/v2/auth",
        "https://127.0.0.1/token",
        "https://127.0.0.1/oauth2/v2/userinfo",
        "https://127.0.0.1/common/oauth2/v2.0/authorize",
        "https://127.0.0.1/common/oauth2/v2.0/token",
        "https://127.0.0.1/v1.0/me",
        "https://mail.example/",
        "https://graph.example/IMAP.AccessAsUser.All",
        "https://graph.example/User.Read",
        "https://outlook.example/IMAP.AccessAsUser.All",
        "https://office365.example/IMAP.AccessAsUser.All",
    };
}

// Local settings and the fake provider's port while it lives.
class LocalProvider {
public:
    LocalProvider(std::uint16_t port, OAuthSettings settings = local_settings())
    {
        test_only_set_oauth_settings(std::move(settings));
        test_only_set_https_port(port);
    }
    ~LocalProvider()
    {
        test_only_set_https_port(0);
        test_only_set_oauth_settings(OAuthSettings {});
    }
    LocalProvider(const LocalProvider&) = delete;
    LocalProvider& operator=(const LocalProvider&) = delete;
};

} // namespace qb::oauth::testing
