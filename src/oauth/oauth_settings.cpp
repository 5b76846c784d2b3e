/*
 * Gives callers the OAuth values as a struct returned by value, so a copy already taken stays as
 * it was. Normal builds assemble it afresh on each call; test builds keep one replaceable
 * instance, which getter and setter reach under the same mutex.
 */
#include "oauth/oauth_settings.h"

#include "oauth/build_settings.h"

#include <mutex>

namespace qb::oauth {

namespace {

OAuthSettings built_in_settings()
{
    // Positional: the order must match the members of OAuthSettings, which are all strings, so
    // swapped entries would still compile.
    return OAuthSettings {
        build::google_client_id,
        build::google_client_secret,
        build::microsoft_client_id,
        build::google_authorize_url,
        build::google_token_url,
        build::google_userinfo_url,
        build::microsoft_authorize_url,
        build::microsoft_token_url,
        build::graph_me_url,
        build::google_mail_scope,
        build::graph_imap_scope,
        build::graph_user_read_scope,
        build::outlook_imap_scope,
        build::office365_imap_scope,
    };
}

#ifdef QB_TEST_BUILD
std::mutex s_mutex;
OAuthSettings s_settings = built_in_settings();
#endif

} // namespace

#ifdef QB_TEST_BUILD
OAuthSettings oauth_settings()
{
    std::scoped_lock lock(s_mutex);
    return s_settings;
}

void test_only_set_oauth_settings(OAuthSettings settings)
{
    std::scoped_lock lock(s_mutex);
    s_settings = std::move(settings);
}
#else
OAuthSettings oauth_settings()
{
    return built_in_settings();
}
#endif

} // namespace qb::oauth
