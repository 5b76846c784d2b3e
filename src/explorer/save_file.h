#pragma once

#include "framework/dialogs.h"
#include "framework/types.h"
#include "util/json.h"
#include "util/result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qb::explorer {

// The largest file a page may save; more is "TOO_LARGE".
inline constexpr std::uint64_t max_save_bytes = std::uint64_t(1) << 30;
// The proposed name when the page's name leaves nothing usable.
inline constexpr std::string_view fallback_save_name = "Quillbox";

// What a page asked to save: the bytes (shared, so a dialog's answer can
// carry them without a copy) and the cleaned name to propose.
struct SaveRequest {
    std::shared_ptr<const framework::Bytes> content;
    std::string name;
};

// The request of explorer_save_file: raw bytes with the percent-encoded
// "name" header, a JSON text (its UTF-8 bytes) or a JSON array of byte
// values. "TOO_LARGE" above `limit` bytes, "WRITE_FAILED" for any other JSON.
Result<SaveRequest> read_save_request(framework::CommandBody& body, std::uint64_t limit = max_save_bytes);

// A safe file name from the page's percent-encoded header: path separators,
// ":" and control characters become spaces, white space collapses, dot-only
// words and dots at either end go, and the name is cut to 200 bytes keeping
// an extension of up to 16 bytes. Never empty ("Quillbox" at worst).
std::string clean_file_name(std::optional<std::string_view> header);

// The native save dialog proposing `name` in the user's Downloads folder.
framework::SaveDialog save_dialog(std::string name);

// The blocking body once the user chose `target`: written beside it under a
// hidden ".part" name (created new, no link followed), flushed and renamed
// over it. "NOT_ALLOWED" for a target that is not an absolute file path, that
// exists as anything but a regular file, or whose folder lies in a folder
// this run produced (`produced`); "WRITE_FAILED" for any failure to write.
// The target's path as text.
Result<Json> write_chosen_file(
    const std::string& target, std::span<const std::uint8_t> content, const std::vector<std::string>& produced);

} // namespace qb::explorer
