#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qb::export_files {

// The relative path an IMAP folder gets inside an export: the name decoded
// from modified UTF-7, in NFC, split at "/", each piece made safe for common
// file systems (no reserved characters, at most 200 bytes, no trailing dots or
// blanks, no leading dot, no DOS device names). Never empty, never "." or "..".
std::filesystem::path sanitize_folder_path(std::string_view listed_name);

// The one-component name older exports used for a folder: reserved characters
// and "/" become "_". The names "", "." and ".." become "_" too, so that the
// flat name never points at the export folder or its parent.
std::string sanitize_path_component(std::string_view name);

// The comparison key of a path text: NFC, then full lower case. Two paths with
// the same key are the same directory on case-insensitive volumes.
std::string folder_key(std::string_view text);

// The first 8 hex digits of the SHA-256 of the name as listed; tags a
// directory whose sanitised name collides with another one.
std::string folder_hash8(std::string_view listed_name);

// True when the relative path text, split at "/", has only non-empty pieces
// that are not "." or "..", hold neither "\", ":" nor NUL and are at most 255
// bytes: a path that stays inside the folder it is joined to.
bool is_contained_relative_path(std::string_view text);

} // namespace qb::export_files
