/*
 * Runs an interactive OAuth sign-in with PKCE for Google or Microsoft and returns the address and
 * tokens as JSON. The flow makes its random values, binds a loopback listener, opens the browser,
 * waits for the redirect's code and exchanges that code for tokens. It then splits by provider:
 * one asks for the address and keeps the exchanged token, the other also trades the refresh token
 * for a second access token. The verifier, the state and the redirect URI made at the start must
 * stay unchanged until their later use. The entry point runs all of this as a blocking task.
 */
#include "oauth/oauth_flow.h"

#include "framework/opener.h"
#include "oauth/access_token_claims.h"
#include "oauth/https_client.h"
#include "oauth/json_reply.h"
#include "oauth/oauth_settings.h"
#include "oauth/pkce.h"
#include "oauth/redirect_listener.h"
#include "oauth/token_refresh.h"
#include "oauth/token_response.h"
#include "oauth/url_parts.h"
#include "runtime/join_handle.h"
#include "util/record.h"

#include <fmt/format.h>

namespace qb::oauth {

namespace {

// PKCE (RFC 7636) allows verifiers of 43 to 128 characters.
constexpr std::size_t verifier_length = 64;
constexpr std::size_t state_length = 32;

enum class Provider { google, microsoft };

// What differs between the providers before the code exchange, so that the flow itself needs no
// branches up to there. The token URL is also kept here; the exchange's form fields are chosen
// separately.
struct ProviderSetup {
    std::string redirect_uri_prefix; // followed by the listener's port
    std::string authorize_url;
    std::string client_id;
    std::string scope;
    // Query text appended as it stands: it must start with "&" and be encoded already.
    std::string url_tail;
    std::string token_url;
};

// Both setups ask for a refresh token, each in its provider's way: Google through
// access_type=offline in the URL's tail, Microsoft through the offline_access scope. Scopes are
// joined with spaces, which are encoded when the URL is built.
ProviderSetup setup_for(Provider provider, const OAuthSettings& settings)
{
    if (provider == Provider::google) {
        return { "http://127.0.0.1:", settings.google_authorize_url, settings.google_client_id,
            settings.google_mail_scope + " email profile", "&access_type=offline&prompt=consent",
            settings.google_token_url };
    }
    return { "http://localhost:", settings.microsoft_authorize_url, settings.microsoft_client_id,
        settings.graph_imap_scope + " " + settings.graph_user_read_scope + " offline_access", "&prompt=select_account",
        settings.microsoft_token_url };
}

// Only the challenge goes through the browser, never the verifier. The state is sent along so that
// the redirect can be matched to this flow.
std::string authorization_url(
    const ProviderSetup& setup, const std::string& redirect_uri, const std::string& state, const std::string& challenge)
{
    return fmt::format("{}?client_id={}&redirect_uri={}&response_type=code&scope={}&state={}&code_challenge={}"
                       "&code_challenge_method=S256{}",
        setup.authorize_url, url_encode(setup.client_id), url_encode(redirect_uri), url_encode(setup.scope),
        url_encode(state), url_encode(challenge), setup.url_tail);
}

// The redirect URI must be the very text sent in the authorization URL, and the verifier the one
// its challenge was made from, or the provider refuses the code. Only Google's form carries a
// client secret.
FormPairs exchange_pairs(Provider provider, const OAuthSettings& settings, const std::string& code,
    const std::string& verifier, const std::string& redirect_uri)
{
    if (provider == Provider::google) {
        return {
            { "client_id", settings.google_client_id },
            { "client_secret", settings.google_client_secret },
            { "code", code },
            { "code_verifier", verifier },
            { "grant_type", "authorization_code" },
            { "redirect_uri", redirect_uri },
        };
    }
    return {
        { "client_id", settings.microsoft_client_id },
        { "code", code },
        { "code_verifier", verifier },
        { "grant_type", "authorization_code" },
        { "redirect_uri", redirect_uri },
    };
}

// Unlike the Graph reader below, this one reports an unreadable reply or a missing address as an
// error, and that ends the sign-in.
Result<std::string> read_google_email(std::string_view body)
{
    auto object = parse_reply_object(body);
    if (!object)
        return object.error();
    return required_string(*object, "email");
}

// Graph's `mail`, else `userPrincipalName`; a reply that does not read gives
// no address (the sign-in still succeeds).
std::string read_graph_email(std::string_view body)
{
    auto object = parse_reply_object(body);
    if (!object)
        return {};
    auto mail = optional_string(*object, "mail");
    auto principal = optional_string(*object, "userPrincipalName");
    // Either member having a wrong type gives no address, even when the other one is readable.
    // Absent and null are no errors: with a null "mail", the principal name is used.
    if (!mail || !principal)
        return {};
    return mail->value_or(principal->value_or(std::string()));
}

Result<OAuthResult> finish_google(const OAuthSettings& settings, TokenResponse exchange, std::uint64_t read_at)
{
    // Worked out before the token strings are moved out of the exchange below, and from the time
    // its reply was read, so the userinfo request does not shift it.
    std::uint64_t expiry = expires_at(exchange, read_at);
    std::string body = QB_TRY(http_get_bearer(settings.google_userinfo_url, exchange.access_token));
    auto email = read_google_email(body);
    if (!email)
        return Error("Userinfo parse error: " + email.error().message);
    // A reply without a refresh token gives an empty one, not an error.
    return OAuthResult { std::move(email).value(), std::move(exchange.access_token),
        exchange.refresh_token.value_or(std::string()), expiry, "google" };
}

Result<OAuthResult> finish_microsoft(const OAuthSettings& settings, TokenResponse exchange)
{
    // The exchange's token is for Graph only; IMAP needs a token of its own.
    auto graph = http_get_bearer(settings.graph_me_url, exchange.access_token);
    // The token's claims are used only when the request itself fails. A reply that arrives but
    // holds no readable address leaves the address empty, and as the HTTP client returns bodies
    // whatever the status, an error reply counts as one that arrived.
    std::string email = graph ? read_graph_email(*graph) : email_from_access_token(exchange.access_token);
    std::string refresh_token = exchange.refresh_token.value_or(std::string());
    // A failure here ends the sign-in, while a missing address does not. The result takes its
    // access token and expiry from this refresh, but its refresh token from the exchange.
    RefreshResult imap = QB_TRY(refresh_microsoft_token(refresh_token));
    return OAuthResult { std::move(email), std::move(imap.access_token), std::move(refresh_token), imap.expires_at,
        "microsoft" };
}

// The match is exact and case-sensitive, so "Google" is not recognised.
std::optional<Provider> provider_named(std::string_view name)
{
    if (name == "google")
        return Provider::google;
    if (name == "microsoft")
        return Provider::microsoft;
    return std::nullopt;
}

// Ties each member of the result to its JSON name; the names on the left are what the receiver of
// the JSON sees.
constexpr record::Table oauth_result_fields { "OAuthResult", {}, record::field("email", &OAuthResult::email),
    record::field("accessToken", &OAuthResult::access_token),
    record::field("refreshToken", &OAuthResult::refresh_token), record::field("expiresAt", &OAuthResult::expires_at),
    record::field("provider", &OAuthResult::provider) };

} // namespace

Result<OAuthResult> oauth_flow(std::string_view provider_name, std::string_view locale)
{
    auto provider = provider_named(provider_name);
    if (!provider)
        return Error(fmt::format("Unknown OAuth provider: {}", provider_name));
    OAuthSettings settings = oauth_settings();
    ProviderSetup setup = setup_for(*provider, settings);
    // The repository leaves the client identifiers empty; a build without one
    // must not send users to the provider for a guaranteed refusal.
    if (setup.client_id.empty())
        return Error(fmt::format("Sign-in with {} is not available: this build has no OAuth client identifier for it.",
            *provider == Provider::google ? "Google" : "Microsoft"));

    // The verifier stays in this function until the exchange, where it proves that the code is
    // redeemed by the one who started the flow.
    std::string verifier = random_alphanumeric(verifier_length);
    std::string challenge = pkce_challenge(verifier);
    std::string state = random_alphanumeric(state_length);

    // Closed when the flow ends, whichever way.
    RedirectListener listener = QB_TRY(bind_loopback());
    std::string redirect_uri = setup.redirect_uri_prefix + std::to_string(listener.port);

    if (auto opened = framework::open_with_default_checked(authorization_url(setup, redirect_uri, state, challenge));
        !opened)
        return Error("Failed to open browser: " + opened.error().message);

    std::string code = QB_TRY(wait_for_redirect(listener, state, locale));

    std::string body
        = QB_TRY(http_post_form(setup.token_url, exchange_pairs(*provider, settings, code, verifier, redirect_uri)));
    // Taken right after the reply arrives, as the token's lifetime is counted from here. Only the
    // Google branch uses it; the Microsoft branch has the expiry of its second token.
    std::uint64_t read_at = unix_now_secs();
    auto exchange = read_token_response(body);
    // The body goes along with the error because the text is made from both.
    if (!exchange)
        return Error(token_error_text(exchange.error().message, body));

    if (*provider == Provider::google)
        return finish_google(settings, std::move(exchange).value(), read_at);
    return finish_microsoft(settings, std::move(exchange).value());
}

Result<Json> start_oauth(const std::string& provider, const std::optional<std::string>& locale)
{
    std::string language = locale.value_or("en");
    // The strings are captured by value, since oauth_flow takes views: the closure owns the text
    // they point to for as long as the call runs.
    auto outcome = runtime::run_blocking([provider, language] { return oauth_flow(provider, language); });
    // There are two layers of failure: this one is the task's own, while the flow's error is
    // inside the outcome and is passed on unchanged below.
    if (!outcome)
        return Error("OAuth task failed: " + outcome.error().message);
    OAuthResult result = QB_TRY(std::move(outcome).value());
    return oauth_result_fields.write(result);
}

} // namespace qb::oauth
