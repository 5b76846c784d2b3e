#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace qb::sidecar {

// The root certificate collection built into the program, byte for byte.
std::string_view held_ca_collection();

// "<application folder>/cacert.pem" holding exactly the built-in collection:
// left alone when it already does, else (re)written. None when the data
// folder is unknown or the file cannot be made; imapsync then uses its own
// default trust store.
std::optional<std::filesystem::path> ensure_ca_file();

} // namespace qb::sidecar
