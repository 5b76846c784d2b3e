#pragma once

#include <string>
#include <string_view>

namespace qb::imap_client {

// Decodes the RFC 2047 encoded words of a header text ("=?utf-8?Q?…?=").
// Charsets read: utf-8, utf8 and us-ascii as UTF-8; iso-8859-1, latin1,
// iso-8859-15 and windows-1252 all as Latin-1. A word that cannot be decoded
// (another charset, a bad encoding) stays as written; white space between
// two decoded words is dropped.
std::string decode_encoded_words(std::string_view text);

// Each byte becomes the character of the same code, U+0000 to U+00FF.
std::string latin1_to_utf8(std::string_view bytes);

} // namespace qb::imap_client
