#pragma once

#include "framework/page_origin.h"

#include <optional>
#include <string>
#include <string_view>

namespace qb::framework {

// The file that a request path names, relative to the pages' root ("/" names
// "index.html"). Nothing for paths that are not plain relative file names:
// "..", ".", empty segments, bad percent-encoding, NUL.
std::optional<std::string> page_file_for_path(std::string_view uri_path);

// The Content-Type for a page file, by extension (HTML, module scripts, CSS,
// fonts, images, JSON, WebAssembly); "application/octet-stream" otherwise.
std::string_view mime_type_for(std::string_view file);

} // namespace qb::framework
