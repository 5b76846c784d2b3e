/*
 * Turns a message filter into IMAP search text and checks texts meant for a search. Dates pass
 * through parse_ymd for validation and for building alike, so both accept the same days.
 * build_search_plan decides how attachments are tested: Gmail gets a clause in the criteria, other
 * servers a mode kept apart from them, which plan_to_search_text can fold back into text. The one
 * piece of shared state is a test-build host name under a mutex.
 */
#include "imap_client/search_criteria.h"

#include "imap_client/ascii_text.h"
#include "util/utf8.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

namespace qb::imap_client {

namespace {

// Entries must be in lower case, because is_gmail_host lowers its input before comparing.
constexpr std::array<std::string_view, 2> gmail_hosts { QB_GMAIL_IMAP_HOSTS };

#ifdef QB_TEST_BUILD
std::mutex s_test_gmail_host_mutex;
std::string s_test_gmail_host;

bool is_test_gmail_host(std::string_view host)
{
    std::scoped_lock lock(s_test_gmail_host_mutex);
    // Without the empty check, an empty host would match while no test host is set.
    return !s_test_gmail_host.empty() && host == s_test_gmail_host;
}
#else
bool is_test_gmail_host(std::string_view)
{
    return false;
}
#endif

// Expects digits alone, which parse_ymd has checked by then; "2024" runs through 2, 20, 202 and
// 2024.
unsigned decimal(std::string_view digits)
{
    unsigned value = 0;
    for (char digit : digits)
        value = value * 10 + static_cast<unsigned>(digit - '0');
    return value;
}

std::string attachment_clause(std::string_view filter, bool gmail)
{
    std::string_view clause = gmail ? gmail_attachment_clause : header_attachment_clause;
    if (filter == "with")
        return std::string(clause);
    // NOT needs no parentheses: in IMAP it negates one search key, and OR with its two operands is
    // one key.
    if (filter == "without")
        return "NOT " + std::string(clause);
    return {};
}

} // namespace

Result<void> validate_date_filter(const std::optional<std::string>& date)
{
    if (!date || date->empty() || parse_ymd(*date))
        return {};
    return Error(std::string(invalid_date_filter_text));
}

std::optional<std::chrono::year_month_day> parse_ymd(std::string_view text)
{
    if (text.size() != 10)
        return std::nullopt;
    for (std::size_t index = 0; index < text.size(); ++index) {
        bool separator = index == 4 || index == 7;
        if (separator ? text[index] != '-' : (text[index] < '0' || text[index] > '9'))
            return std::nullopt;
    }
    int year = static_cast<int>(decimal(text.substr(0, 4)));
    if (year < 1970 || year > 2100)
        return std::nullopt;
    std::chrono::year_month_day date { std::chrono::year(year), std::chrono::month(decimal(text.substr(5, 2))),
        std::chrono::day(decimal(text.substr(8, 2))) };
    // Catches what the digit test cannot: month 13, day 00, or 2023-02-29.
    if (!date.ok())
        return std::nullopt;
    return date;
}

std::optional<std::string> imap_date(std::string_view text)
{
    static constexpr std::array<std::string_view, 12> months { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug",
        "Sep", "Oct", "Nov", "Dec" };
    auto date = parse_ymd(text);
    if (!date)
        return std::nullopt;
    // The month names are fixed English, as IMAP wants in any locale; month 3 reads index 2,
    // "Mar". The day gets no leading zero.
    return fmt::format("{}-{}-{}", static_cast<unsigned>(date->day()), months[static_cast<unsigned>(date->month()) - 1],
        static_cast<int>(date->year()));
}

bool is_gmail_host(std::string_view imap_host)
{
    std::string host = ascii_lower(utf8::trim_white_space(imap_host));
    return std::find(gmail_hosts.begin(), gmail_hosts.end(), host) != gmail_hosts.end() || is_test_gmail_host(host);
}

#ifdef QB_TEST_BUILD
void test_only_set_gmail_host(std::string host)
{
    std::scoped_lock lock(s_test_gmail_host_mutex);
    s_test_gmail_host = ascii_lower(host);
}
#endif

// Search keys joined by a blank must all hold, IMAP's implied AND. An empty filter gives an empty
// text. Unreadable dates drop out silently here; validate_date_filter is what reports them.
std::string build_search_criteria(const MessageFilter& filter, bool gmail)
{
    std::vector<std::string> parts;
    if (filter.date_after)
        if (auto since = imap_date(*filter.date_after))
            parts.push_back("SENTSINCE " + *since);
    if (filter.date_before)
        if (auto before = imap_date(*filter.date_before))
            parts.push_back("SENTBEFORE " + *before);
    if (filter.attachment_filter)
        if (auto clause = attachment_clause(*filter.attachment_filter, gmail); !clause.empty())
            parts.push_back(std::move(clause));
    // 64-bit products: 4194304 KiB is 4294967296 bytes.
    if (filter.min_size_kb)
        parts.push_back(fmt::format("LARGER {}", std::uint64_t { *filter.min_size_kb } * 1024));
    // Both bounds are strict: a minimum of 1 and a maximum of 2 give "LARGER 1024 SMALLER 2048",
    // which matches 1025 to 2047 bytes.
    if (filter.max_size_kb)
        parts.push_back(fmt::format("SMALLER {}", std::uint64_t { *filter.max_size_kb } * 1024));
    return fmt::format("{}", fmt::join(parts, " "));
}

SearchPlan build_search_plan(const MessageFilter& filter, bool gmail)
{
    if (gmail)
        return { build_search_criteria(filter, true), AttachmentMode::none };
    // A copy without the attachment filter keeps the header guess out of the criteria, where it
    // could drop messages before the per-message test sees them.
    MessageFilter without_attachments = filter;
    without_attachments.attachment_filter.reset();
    AttachmentMode mode = filter.attachment_filter == "with" ? AttachmentMode::with
        : filter.attachment_filter == "without"              ? AttachmentMode::without
                                                             : AttachmentMode::none;
    return { build_search_criteria(without_attachments, false), mode };
}

SearchPlan search_plan_from_text(std::string criteria)
{
    return { std::move(criteria), AttachmentMode::none };
}

// A plan built for Gmail has mode none, its clause being in the criteria already, and comes back
// unchanged.
std::string plan_to_search_text(const SearchPlan& plan)
{
    switch (plan.attachment_mode) {
    case AttachmentMode::with:
        return join_criteria(plan.criteria, header_attachment_clause);
    case AttachmentMode::without:
        return join_criteria(plan.criteria, "NOT " + std::string(header_attachment_clause));
    case AttachmentMode::none:
        break;
    }
    return plan.criteria;
}

bool is_blank(std::string_view text)
{
    return utf8::trim_white_space(text).empty();
}

std::string join_criteria(std::string_view first, std::string_view second)
{
    bool first_blank = is_blank(first);
    if (!first_blank && !is_blank(second))
        return std::string(first) + " " + std::string(second);
    return std::string(first_blank ? second : first);
}

std::optional<char32_t> find_control_char(std::string_view text)
{
    std::size_t position = 0;
    while (position < text.size()) {
        // Decoded rather than tested by byte: 0x80 to 0x9F also occur inside ordinary characters,
        // as in U+00C0, which is C3 80 in UTF-8.
        auto scalar = utf8::decode_next(text, position);
        if (scalar && (*scalar < 0x20 || (*scalar >= 0x7F && *scalar <= 0x9F)))
            return scalar;
    }
    return std::nullopt;
}

Result<void> reject_control_chars(std::string_view text)
{
    if (auto control = find_control_char(text))
        return Error(fmt::format(
            "Refused a search query with a control character (U+{:04X}).", static_cast<std::uint32_t>(*control)));
    return {};
}

} // namespace qb::imap_client
