/*
 * Splits a URL into parts and decides from them whether the web view loads it, the system opener
 * receives it, or nothing happens. Both window policies and open_link go through
 * external_link_target, so one filter decides what may leave the application. That filter passes
 * web URLs on as they are and rebuilds mail links, with MailtoParams walking the query field by
 * field.
 */
#include "app/navigation.h"

#include "framework/opener.h"
#include "runtime/thread_pool.h"
#include "util/percent.h"

#include <algorithm>
#include <array>

namespace qb::app {

namespace {

// The scheme and host under which the pages are served.
constexpr std::string_view page_scheme = "qbapp";
constexpr std::string_view page_host = "localhost";

// Folds only A to Z, independent of the locale; other bytes must match exactly.
bool equals_ascii_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

bool is_kept_mailto_key(std::string_view piece)
{
    // Decoded before comparing, so "s%75bject=x" counts as "subject". A piece without "=" is taken
    // as all key, and one that does not decode is dropped.
    auto key = percent_decode_utf8(piece.substr(0, piece.find('=')));
    if (!key)
        return false;
    constexpr std::array kept { "subject", "body", "cc", "bcc" };
    for (std::string_view name : kept) {
        if (equals_ascii_ignoring_case(*key, name))
            return true;
    }
    return false;
}

bool is_web(const UrlParts& url)
{
    return url.scheme == "http" || url.scheme == "https";
}

} // namespace

UrlParts split_url(std::string_view url)
{
    UrlParts parts;
    parts.text = std::string(url);
    auto colon = url.find(':');
    if (colon == std::string_view::npos)
        return parts;
    parts.scheme = std::string(url.substr(0, colon));
    std::string_view rest = url.substr(colon + 1);
    // The fragment goes first, because a "?" after the "#" belongs to it and does not start a
    // query.
    if (auto hash = rest.find('#'); hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        parts.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        // The host begins after the last "@", so user information never becomes part of it.
        if (auto at = authority.rfind('@'); at != std::string_view::npos)
            authority.remove_prefix(at + 1);
        // A port follows the last ":" outside an IPv6 literal's brackets.
        auto port_colon = authority.rfind(':');
        auto bracket = authority.rfind(']');
        // In "[::1]" the last ":" is at 2, before the "]" at 4, so there is no port; in "[::1]:81"
        // it is at 5.
        if (port_colon != std::string_view::npos && (bracket == std::string_view::npos || port_colon > bracket)) {
            parts.has_port = true;
            authority = authority.substr(0, port_colon);
        }
        parts.host = std::string(authority);
    }
    parts.path = std::string(rest);
    return parts;
}

NavigationDecision classify_navigation(const UrlParts& url)
{
    if (url.scheme == "blob" || url.scheme == "about")
        return NavigationDecision::allow;
    // The page host with a port is not the application's own; it falls through to the link filter,
    // which refuses this scheme, and is denied.
    if (url.scheme == page_scheme && url.host == page_host && !url.has_port)
        return NavigationDecision::allow;
    if (external_link_target(url))
        return NavigationDecision::open_externally;
    return NavigationDecision::deny;
}

bool navigation_policy(const UrlParts& url)
{
    switch (classify_navigation(url)) {
    case NavigationDecision::allow:
        return true;
    case NavigationDecision::open_externally:
        open_external_link(url);
        return false;
    case NavigationDecision::deny:
        return false;
    }
    return false;
}

void new_window_policy(const UrlParts& url)
{
    open_external_link(url);
}

std::optional<std::string_view> MailtoParams::next_mailto_param()
{
    // "subject=a&x=1&cc=b" yields "subject=a", skips "x=1", then yields "cc=b". The views point
    // into the query given to the constructor, which must outlive them.
    while (!m_done) {
        auto amp = m_rest.find('&');
        std::string_view piece = m_rest.substr(0, amp);
        // Marks the end but still lets the last piece be tested below; an empty query makes one
        // empty piece, which is not kept.
        if (amp == std::string_view::npos)
            m_done = true;
        else
            m_rest.remove_prefix(amp + 1);
        if (is_kept_mailto_key(piece))
            return piece;
    }
    return std::nullopt;
}

std::optional<std::string> external_link_target(const UrlParts& url)
{
    if (is_web(url)) {
        if (url.host && !url.host->empty())
            return url.text;
        return std::nullopt;
    }
    if (url.scheme != "mailto")
        return std::nullopt;
    std::string target = "mailto:" + url.path;
    MailtoParams params(url.query ? std::string_view(*url.query) : std::string_view());
    // Becomes "&" after the first kept field, so a link with no kept field gets no "?" at all.
    char separator = '?';
    while (auto piece = params.next_mailto_param()) {
        target += separator;
        target += *piece;
        separator = '&';
    }
    return target;
}

void open_external_link(const UrlParts& url)
{
    auto target = external_link_target(url);
    if (!target)
        return;
    // xdg-open may take its time; the policies run on the main thread.
    runtime::blocking().spawn([target = std::move(*target)] { (void)framework::open_with_default(target); });
}

} // namespace qb::app

namespace qb::app {

Result<void> open_link(std::string_view url)
{
    constexpr std::string_view refusal = "Only web and mail links can be opened";
    // The cast matters where char is signed: UTF-8 bytes above 0x7f would be negative and count as
    // control characters.
    bool plain = std::ranges::none_of(url, [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
    auto target = plain ? external_link_target(split_url(url)) : std::nullopt;
    if (!target)
        return Error(std::string(refusal));
    return framework::open_with_default_checked(*target);
}

} // namespace qb::app
