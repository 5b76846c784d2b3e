#pragma once

#include "util/result.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qb::oauth {

// The first position of `needle` in `haystack`; none when it does not occur
// or is longer than the haystack.
std::optional<std::size_t> find_bytes(std::string_view haystack, std::string_view needle);

// The body of a complete HTTP/1.1 reply read to the end of the stream. The
// status line and headers are not examined, and Content-Length is not used;
// the body is dechunked only when the lower-cased header block contains
// exactly "transfer-encoding: chunked". Invalid UTF-8 becomes U+FFFD.
// "Invalid HTTP response" when no empty line ends the headers.
Result<std::string> http_reply_body(std::string_view reply);

// Chunked transfer decoding that keeps what it has: it stops at a size line it
// cannot read (a chunk extension included), at the zero-size chunk, or at the
// end of the bytes, keeping a last chunk that was cut short. Trailers are
// never read.
std::string dechunk(std::string_view body);

} // namespace qb::oauth
