#pragma once

#include <string_view>

namespace qb::framework {

// The application's pages live at qbapp://localhost/<path>; everything below
// the origin that is not the command channel is a file of the built pages.
inline constexpr std::string_view page_scheme = "qbapp";
inline constexpr std::string_view page_origin = "qbapp://localhost";

// The policy sent with every page. Scripts only from the pages themselves (no
// inline script, no eval); images and inline styles as mail frames need them;
// the outside HTTPS GET of the account step is allowed through connect-src.
inline constexpr std::string_view page_content_security_policy
    = "default-src 'self'; script-src 'self'; worker-src 'self'; style-src 'self' 'unsafe-inline'; "
      "img-src 'self' data: blob: https:; font-src 'self' data:; connect-src 'self' https:; "
      "frame-src 'self' blob: about:; object-src 'none'; base-uri 'none'; form-action 'none'";

// True when `uri` is a page of ours (the address a web view shows), so that
// calls from blob:, about: or outside pages are refused.
inline bool is_in_app_page(std::string_view uri)
{
    return uri.size() > page_origin.size() && uri.starts_with(page_origin) && uri[page_origin.size()] == '/';
}

} // namespace qb::framework
