#pragma once

#include "util/regex.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qb::log_parser {

// What one line of imapsync's output says.
namespace event {
struct FolderStart {
    std::uint32_t index = 0;
    std::uint32_t count = 0;
    std::string source;
    std::string destination;
};
struct MessageCopied {
    std::uint64_t copied_bytes = 0; // amount copied so far
    std::uint64_t left = 0; // 0 when the line gives no count
    std::uint64_t in_folder = 0;
};
struct BytesCopied {
    std::uint64_t bytes = 0;
};
struct SourceFolderSize {
    std::string folder;
    std::uint64_t bytes = 0;
    std::uint32_t messages = 0;
};
struct SourceTotalMessages {
    std::uint64_t messages = 0;
};
struct SourceTotalSize {
    std::uint64_t bytes = 0;
};
struct AllOnDestination {
    std::uint64_t messages = 0;
};
struct TotalBytesTransferred {
    std::uint64_t bytes = 0;
};
struct ParsingHeaders {
    std::string folder;
};
struct DestinationScan {
    std::string folder;
    std::uint64_t messages = 0;
};
struct Skipped {
    std::uint64_t messages = 0; // never 0
};
struct Warning {
    std::string text;
};
struct Error {
    std::string text;
};
struct Other {
    std::string text;
};
struct Finished { };
} // namespace event

using LogEvent = std::variant<event::FolderStart, event::MessageCopied, event::BytesCopied, event::SourceFolderSize,
    event::SourceTotalMessages, event::SourceTotalSize, event::AllOnDestination, event::TotalBytesTransferred,
    event::ParsingHeaders, event::DestinationScan, event::Skipped, event::Warning, event::Error, event::Other,
    event::Finished>;

// The first group of `pattern` in `text` as a decimal number; none when there
// is no match, the group is empty, or it is not ASCII digits within 64 bits.
std::optional<std::uint64_t> capture_u64(const Regex& pattern, std::string_view text);

// "15.423 KiB copied" (KiB, MiB or GiB) in bytes, fraction cut; 0 when absent.
std::uint64_t parse_copied_size(std::string_view text);

// Classifies one line (surrounding white space ignored) by the first rule
// that applies; a line no rule knows is Other.
LogEvent classify_imapsync_line(std::string_view line);

} // namespace qb::log_parser
