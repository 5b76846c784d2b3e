#pragma once

#include <string>
#include <string_view>

namespace qb {

// Decodes an IMAP mailbox name from modified UTF-7 (RFC 3501 section 5.1.3)
// to UTF-8. Characters outside a shift run are copied; "&-" and a lone "&" at
// the very end give "&"; a run ("&" up to "-" or the end of the name) is
// modified Base64 of big-endian UTF-16. A run that is not valid Base64 or
// UTF-16 is kept as "&", the run and "-". Never fails, so a folder with an
// odd name still shows something readable.
std::string decode_imap_utf7(std::string_view name);

} // namespace qb
