#pragma once

#include "util/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qb::oauth {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// One HTTP/1.1 request over a new TLS connection to the URL's host on port
// 443, with the system's trust store and a host-name check; `request` is sent
// as it stands. The reply is read to the end of the stream (30-second read
// time-out) and its body returned whatever the status. Errors: "TLS init: …",
// "Connect to <host>:443: …", "TLS handshake: …", "Write: …", "Read: …",
// "Invalid HTTP response". The request is never quoted in an error, as it
// carries tokens and secrets.
Result<std::string> https_request(std::string_view url, std::string_view request);

// A form-encoded POST of the pairs, in their order.
Result<std::string> http_post_form(std::string_view url, const FormPairs& pairs);

// A GET with "Authorization: Bearer <access_token>".
Result<std::string> http_get_bearer(std::string_view url, std::string_view access_token);

#ifdef QB_TEST_BUILD
// Test builds only: connect to this port instead of 443 (local fake
// providers); 0 restores 443.
void test_only_set_https_port(std::uint16_t port);
#endif

} // namespace qb::oauth
