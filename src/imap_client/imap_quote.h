#pragma once

#include "imap_client/imap_error.h"
#include "util/result.h"

#include <string>
#include <string_view>

namespace qb::imap_client {

// An IMAP quoted string (RFC 3501 section 4.3): the text in double quotes with
// each backslash and double quote escaped. A CR or LF cannot be quoted (it
// would end the command line), so the first one is refused before anything
// is sent. Other bytes, non-ASCII included, go out as they are.
Result<std::string, ImapError> quote_imap_string(std::string_view text);

} // namespace qb::imap_client
