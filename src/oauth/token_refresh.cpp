/*
 * Trades a refresh token for a new access token at Google's or Microsoft's token endpoint and
 * answers with the token and its absolute expiry. The command copies its arguments into a task on
 * the blocking pool, where the provider name picks the path. Each path posts a form, parses the
 * body with read_token_response and turns the lifetime into a point in time. Settings are fetched
 * anew for each refresh, and nothing is kept here between calls. Failures travel back as Result
 * errors, and only a success is written as JSON.
 */
#include "oauth/token_refresh.h"

#include "oauth/https_client.h"
#include "oauth/oauth_settings.h"
#include "oauth/token_response.h"
#include "runtime/join_handle.h"
#include "util/record.h"

namespace qb::oauth {

namespace {

// Both scope attempts share this form, so they differ only in the IMAP resource asked for. Unlike
// the Google form it carries no client secret.
Result<std::string> post_microsoft_refresh(
    const OAuthSettings& settings, std::string_view refresh_token, const std::string& imap_scope)
{
    return http_post_form(settings.microsoft_token_url,
        {
            { "client_id", settings.microsoft_client_id },
            { "refresh_token", std::string(refresh_token) },
            { "grant_type", "refresh_token" },
            { "scope", imap_scope + " offline_access" },
        });
}

RefreshResult refresh_result_from(TokenResponse response)
{
    // The lifetime counts from this moment, after the reply was parsed: now = 1000 and expires_in
    // = 3599 give an expiry of 4599.
    std::uint64_t now = unix_now_secs();
    return { std::move(response.access_token), expires_at(response, now) };
}

Result<RefreshResult> refresh_google_token(std::string_view refresh_token)
{
    OAuthSettings settings = oauth_settings();
    std::string body = QB_TRY(http_post_form(settings.google_token_url,
        {
            { "client_id", settings.google_client_id },
            { "client_secret", settings.google_client_secret },
            { "refresh_token", std::string(refresh_token) },
            { "grant_type", "refresh_token" },
        }));
    // A failed request has already left through QB_TRY with its own text; only a body that cannot
    // be read gets the prefix below.
    auto response = read_token_response(body);
    if (!response)
        return Error("Token refresh parse error: " + response.error().message);
    return refresh_result_from(std::move(response).value());
}

constexpr record::Table refresh_result_fields { "RefreshResult", {},
    record::field("accessToken", &RefreshResult::access_token),
    record::field("expiresAt", &RefreshResult::expires_at) };

} // namespace

Result<RefreshResult> refresh_microsoft_token(std::string_view refresh_token)
{
    OAuthSettings settings = oauth_settings();
    // Accounts answer to one of the two IMAP resources; the first attempt's
    // failure says nothing useful once the second one has been tried.
    if (auto first = post_microsoft_refresh(settings, refresh_token, settings.outlook_imap_scope)) {
        // An unreadable reply or an empty token falls through to the second scope just as a failed
        // request does. Returning an error here would shut out accounts that only the Office 365
        // scope serves.
        auto response = read_token_response(*first);
        if (response && !response->access_token.empty())
            return refresh_result_from(std::move(response).value());
    }
    std::string body = QB_TRY(post_microsoft_refresh(settings, refresh_token, settings.office365_imap_scope));
    auto response = read_token_response(body);
    if (!response)
        return Error("IMAP token error: " + response.error().message);
    return refresh_result_from(std::move(response).value());
}

Result<RefreshResult> refresh_oauth_token_blocking(std::string_view provider, std::string_view refresh_token)
{
    if (provider == "google")
        return refresh_google_token(refresh_token);
    if (provider == "microsoft") {
        // Prefixes stack up on this path: an unreadable second reply ends as "Token refresh error:
        // IMAP token error: …", while Google's errors pass through unchanged.
        auto refreshed = refresh_microsoft_token(refresh_token);
        if (!refreshed)
            return Error("Token refresh error: " + refreshed.error().message);
        return refreshed;
    }
    return Error("Unknown OAuth provider: " + std::string(provider));
}

Result<Json> refresh_oauth_token(const std::string& provider, const std::string& refresh_token)
{
    // Captured by copy, so the string views made inside the task point into its own strings and
    // not into the caller's.
    auto outcome = runtime::run_blocking(
        [provider, refresh_token] { return refresh_oauth_token_blocking(provider, refresh_token); });
    if (!outcome)
        return Error("Token refresh task failed: " + outcome.error().message);
    // The outer result told whether the task completed; this inner one tells whether the refresh
    // worked, and its error goes on without a further prefix.
    RefreshResult refreshed = QB_TRY(std::move(outcome).value());
    return refresh_result_fields.write(refreshed);
}

} // namespace qb::oauth
