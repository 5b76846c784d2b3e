/*
 * Sorts a line of imapsync output into one typed event. The line is trimmed and tested against a
 * fixed sequence of prefixes and patterns, and the first rule that fits builds the event from the
 * pattern's groups. Order therefore matters: moving a rule can change the event of a line that
 * fits several. The number helpers turn unreadable figures into 0, while capture_u64 reports them
 * as absent for callers that must tell the two apart.
 */
#include "log_parser/log_event.h"

#include "log_parser/imapsync_patterns.h"

#include "export_files/text_parsing.h"
#include "util/utf8.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace qb::log_parser {

namespace {

// Matched against the trimmed line. The folder line keeps names holding "]"
// whole: each name ends at the "]" that the arrow or the line's end follows
// (an optional " = [utf8 form]" may come after either name).
const Regex& folder_start()
{
    // Built on the first call and reused afterwards, so the pattern is compiled once; initialising
    // a local static is thread-safe. The accessors below work the same way.
    static const Regex pattern(patterns::folder_start);
    return pattern;
}
const Regex& message_copied_with_count()
{
    static const Regex pattern(patterns::message_copied_with_count);
    return pattern;
}
const Regex& message_copied()
{
    static const Regex pattern(patterns::message_copied);
    return pattern;
}
const Regex& amount_copied()
{
    static const Regex pattern(patterns::amount_copied);
    return pattern;
}
const Regex& source_folder_size()
{
    static const Regex pattern(patterns::source_folder_size);
    return pattern;
}
const Regex& source_total_messages()
{
    static const Regex pattern(patterns::source_message_total);
    return pattern;
}
const Regex& source_total_size()
{
    static const Regex pattern(patterns::source_size_total);
    return pattern;
}
const Regex& end_of_run()
{
    static const Regex pattern(patterns::end_of_run);
    return pattern;
}
const Regex& all_on_destination()
{
    static const Regex pattern(patterns::all_on_destination);
    return pattern;
}
const Regex& bytes_transferred()
{
    static const Regex pattern(patterns::bytes_transferred);
    return pattern;
}
const Regex& skipped()
{
    static const Regex pattern(patterns::skipped);
    return pattern;
}
const Regex& header_parsing()
{
    static const Regex pattern(patterns::header_parsing);
    return pattern;
}
const Regex& destination_folder_count()
{
    static const Regex pattern(patterns::destination_folder_count);
    return pattern;
}

// A group that does not read as a number counts as 0.
std::uint64_t number(const Regex::Match& match, std::size_t group)
{
    return export_files::parse_unsigned_decimal(match.group(group).value_or("")).value_or(0);
}

std::uint32_t number32(const Regex::Match& match, std::size_t group)
{
    // A value beyond 32 bits becomes 0 instead of being cut to its low bits: 4294967297 would
    // otherwise read as 1.
    auto value = number(match, group);
    return value > std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(value);
}

std::string text(const Regex::Match& match, std::size_t group)
{
    return std::string(match.group(group).value_or(""));
}

std::optional<LogEvent> copied_message(std::string_view t)
{
    // Plain text tests spare other lines the two pattern searches.
    if (!t.starts_with("msg ") || t.find("copied") == std::string_view::npos)
        return std::nullopt;
    // The form with counts has to be tried first, because the plain form reports both counts as 0.
    // Group 2 is the number left and group 3 the number in the folder.
    if (auto match = message_copied_with_count().search(t))
        return event::MessageCopied { parse_copied_size(t), number(*match, 2), number(*match, 3) };
    if (message_copied().search(t))
        return event::MessageCopied { parse_copied_size(t), 0, 0 };
    return std::nullopt;
}

} // namespace

std::optional<std::uint64_t> capture_u64(const Regex& pattern, std::string_view text)
{
    auto match = pattern.search(text);
    if (!match)
        return std::nullopt;
    return export_files::parse_unsigned_decimal(match->group(1).value_or(""));
}

std::uint64_t parse_copied_size(std::string_view text)
{
    auto match = amount_copied().search(text);
    if (!match)
        return 0;
    auto digits = match->group(1).value_or("");
    double amount = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), amount);
    // The number must use up the whole group; a partly read or out-of-range one counts as 0.
    if (error != std::errc() || end != digits.data() + digits.size())
        amount = 0;
    auto unit = match->group(2).value_or("");
    double factor = unit == "KiB" ? 1024.0 : unit == "MiB" ? 1024.0 * 1024 : unit == "GiB" ? 1024.0 * 1024 * 1024 : 0;
    // An unknown unit has factor 0 and so gives 0 bytes. "15.423 KiB" is 15793.152, cut to 15793.
    double bytes = std::trunc(amount * factor);
    // Written as a negation so that NaN, for which every comparison is false, ends here too.
    if (!(bytes > 0))
        return 0;
    // The bound is 2 to the power of 64. Converting a double that large to a 64-bit integer is
    // undefined, so it is capped first.
    if (bytes >= 18446744073709551616.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(bytes);
}

LogEvent classify_imapsync_line(std::string_view line)
{
    auto t = utf8::trim_white_space(line);
    if (t.empty())
        return event::Other {};
    // Failures are tested before all other rules, so a line holding "* NO" is an error even if a
    // later pattern would fit.
    if (t.starts_with("ERR") || t.find("* NO") != std::string_view::npos)
        return event::Error { std::string(t) };
    if (t.starts_with("WARN") || t.starts_with("Warning"))
        return event::Warning { std::string(t) };
    if (end_of_run().search(t))
        return event::Finished {};
    if (auto match = all_on_destination().search(t))
        return event::AllOnDestination { number(*match, 1) };
    if (auto match = bytes_transferred().search(t))
        return event::TotalBytesTransferred { number(*match, 1) };
    // A count of 0 falls through to the later rules, which keeps the promise that Skipped never
    // carries 0.
    if (auto match = skipped().search(t); match && number(*match, 1) != 0)
        return event::Skipped { number(*match, 1) };
    if (auto match = destination_folder_count().search(t))
        return event::DestinationScan { text(*match, 1), number(*match, 2) };
    if (auto match = header_parsing().search(t))
        return event::ParsingHeaders { text(*match, 1) };
    if (auto match = folder_start().search(t))
        return event::FolderStart { number32(*match, 1), number32(*match, 2), text(*match, 3), text(*match, 4) };
    if (auto copied = copied_message(t))
        return *copied;
    if (t.ends_with("copied")) {
        // An amount of 0 makes no event here, since applying it would set the transferred bytes
        // back to the offset.
        if (auto bytes = parse_copied_size(t); bytes != 0)
            return event::BytesCopied { bytes };
    }
    // The amount may stand anywhere in the line here, so lines starting with "msg " or "Host" are
    // kept out and go on to the rules below.
    if (amount_copied().search(t) && !t.starts_with("msg ") && !t.starts_with("Host")) {
        if (auto bytes = parse_copied_size(t); bytes != 0)
            return event::BytesCopied { bytes };
    }
    // The groups follow the field order: folder, bytes, messages. A message count beyond 32 bits
    // becomes 0, and EventApplier then shows no line for the folder.
    if (auto match = source_folder_size().search(t))
        return event::SourceFolderSize { text(*match, 1), number(*match, 2), number32(*match, 3) };
    if (auto match = source_total_messages().search(t))
        return event::SourceTotalMessages { number(*match, 1) };
    if (auto match = source_total_size().search(t))
        return event::SourceTotalSize { number(*match, 1) };
    return event::Other { std::string(t) };
}

} // namespace qb::log_parser
