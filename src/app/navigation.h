#pragma once

#include "util/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace qb::app {

// The parts of a URL that the policies look at, split from the text WebKit
// hands over (already normalised: lower-case scheme and host, no default port).
struct UrlParts {
    std::string scheme;
    std::optional<std::string> host; // none without an authority ("mailto:x")
    bool has_port = false;
    std::string path; // for "mailto:", the addresses
    std::optional<std::string> query;
    std::string text; // the whole normalised URL
};

UrlParts split_url(std::string_view url);

enum class NavigationDecision { allow, deny, open_externally };

NavigationDecision classify_navigation(const UrlParts& url);
// Installed on every window: true when the web view may navigate; links to
// the outside go to the user's default application instead.
bool navigation_policy(const UrlParts& url);
// Installed on every window: never creates a window; web and mail links open
// outside the application.
void new_window_policy(const UrlParts& url);

// What the system opener receives for a link: an http(s) URL unchanged, a
// mail link with only its subject, body, cc and bcc fields; none otherwise.
std::optional<std::string> external_link_target(const UrlParts& url);
// Hands the link's target to the system opener, off the main thread.
void open_external_link(const UrlParts& url);

// A link a page asks the system opener for: only what the link filter above
// lets out (an http(s) URL with a host, a mail link with its kept fields),
// and no white space or control characters. Blocks until xdg-open returns.
Result<void> open_link(std::string_view url);

// Yields the kept fields of a mail link's query one by one, as written
// ("subject=Hi%20there"), dropping every other field.
class MailtoParams {
public:
    explicit MailtoParams(std::string_view query)
        : m_rest(query)
    {
    }
    std::optional<std::string_view> next_mailto_param();

private:
    std::string_view m_rest;
    bool m_done = false;
};

} // namespace qb::app
