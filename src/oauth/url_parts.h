#pragma once

#include <string>
#include <string_view>

namespace qb::oauth {

// Percent-encoding of one form or query component: ASCII letters, digits and
// "-._~" stay, every other byte becomes "%XX" with upper-case digits (a blank
// is "%20", never "+").
std::string url_encode(std::string_view text);

// The host part of an http(s) URL: the text after the scheme up to the first
// "/" (all of it when there is none). The endpoints carry no port.
std::string split_url_host(std::string_view url);

// The request target: from the first "/" after the scheme to the end, query
// included; "/" when the URL ends with its host.
std::string split_url(std::string_view url);

} // namespace qb::oauth
