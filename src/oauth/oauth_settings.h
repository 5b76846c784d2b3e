#pragma once

#include <string>

namespace qb::oauth {

// The OAuth values fixed when the application is built (CMake cache values
// QB_OAUTH_*): the registered clients, the providers' endpoints and scopes.
// The pages cannot change them. The client secret is never logged or shown.
struct OAuthSettings {
    std::string google_client_id;
    std::string google_client_secret;
    std::string microsoft_client_id;
    std::string google_authorize_url;
    std::string google_token_url;
    std::string google_userinfo_url;
    std::string microsoft_authorize_url;
    std::string microsoft_token_url;
    std::string graph_me_url;
    std::string google_mail_scope;
    std::string graph_imap_scope;
    std::string graph_user_read_scope;
    std::string outlook_imap_scope;
    std::string office365_imap_scope;
};

// A copy of the settings in force.
OAuthSettings oauth_settings();

#ifdef QB_TEST_BUILD
// Test builds only: the settings in force from now on (local fake providers).
void test_only_set_oauth_settings(OAuthSettings settings);
#endif

} // namespace qb::oauth
