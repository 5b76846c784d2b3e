#include "sidecar/job_search.h"

#include "local_export/text_parsing.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include <array>
#include <charconv>
#include <chrono>
#include <optional>
#include <vector>

namespace qb::sidecar {

namespace {

constexpr std::string_view attachment_clause
    = "OR HEADER Content-Disposition attachment HEADER Content-Type multipart/mixed";
constexpr std::string_view gmail_attachment_clause = R"(X-GM-RAW "has:attachment")";

std::optional<std::chrono::year_month_day> parse_ymd(std::string_view text)
{
    if (text.size() != 10)
        return std::nullopt;
    for (std::size_t index = 0; index < text.size(); ++index) {
        bool separator = index == 4 || index == 7;
        if (separator ? text[index] != '-' : (text[index] < '0' || text[index] > '9'))
            return std::nullopt;
    }
    auto field = [&](std::size_t begin, std::size_t length) {
        unsigned value = 0;
        std::from_chars(text.data() + begin, text.data() + begin + length, value);
        return value;
    };
    auto year = static_cast<int>(field(0, 4));
    if (year < 1970 || year > 2100)
        return std::nullopt;
    std::chrono::year_month_day date { std::chrono::year(year), std::chrono::month(field(5, 2)),
        std::chrono::day(field(8, 2)) };
    if (!date.ok())
        return std::nullopt;
    return date;
}

// "5-Mar-2024": RFC 3501 date, day without a leading zero.
std::optional<std::string> imap_date(const std::optional<std::string>& text)
{
    static constexpr std::array<std::string_view, 12> months { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug",
        "Sep", "Oct", "Nov", "Dec" };
    if (!text)
        return std::nullopt;
    auto date = parse_ymd(*text);
    if (!date)
        return std::nullopt;
    return fmt::format("{}-{}-{}", static_cast<unsigned>(date->day()), months[static_cast<unsigned>(date->month()) - 1],
        static_cast<int>(date->year()));
}

bool is_gmail_host(std::string_view host)
{
    static constexpr std::array<std::string_view, 2> gmail_hosts { QB_GMAIL_IMAP_HOSTS };
    std::string lower(local_export::trim_white_space(host));
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::ranges::find(gmail_hosts, lower) != gmail_hosts.end();
}

} // namespace

std::string job_search_criteria(const JobOptions& options, std::string_view source_host)
{
    std::vector<std::string> parts;
    if (auto since = imap_date(options.dateFilterAfter))
        parts.push_back("SENTSINCE " + *since);
    if (auto before = imap_date(options.dateFilterBefore))
        parts.push_back("SENTBEFORE " + *before);
    bool gmail = is_gmail_host(source_host);
    std::string_view clause = gmail ? gmail_attachment_clause : attachment_clause;
    if (options.attachmentFilter == "with")
        parts.emplace_back(clause);
    else if (options.attachmentFilter == "without")
        parts.push_back("NOT " + std::string(clause));
    // 64-bit products: 4194304 KiB is 4294967296 bytes.
    if (options.minSizeKB)
        parts.push_back(fmt::format("LARGER {}", std::uint64_t { *options.minSizeKB } * 1024));
    if (options.maxSizeKB)
        parts.push_back(fmt::format("SMALLER {}", std::uint64_t { *options.maxSizeKB } * 1024));
    return fmt::format("{}", fmt::join(parts, " "));
}

} // namespace qb::sidecar
