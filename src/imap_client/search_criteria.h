#pragma once

#include "util/result.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qb::imap_client {

// The user's choice of messages for a count, a copy job or an export. Every
// field is optional; an `attachmentFilter` other than exactly "with" or
// "without" selects no attachment test.
struct MessageFilter {
    std::optional<std::string> date_after; // "YYYY-MM-DD", sent on or after
    std::optional<std::string> date_before; // "YYYY-MM-DD", sent before
    std::optional<std::string> attachment_filter;
    std::optional<std::uint32_t> min_size_kb; // larger than
    std::optional<std::uint32_t> max_size_kb; // smaller than
};

enum class AttachmentMode { none, with, without };

// A server search plus, for servers that cannot tell attachments apart, a
// test of each message's BODYSTRUCTURE (see folder_search.h).
struct SearchPlan {
    std::string criteria; // may be empty
    AttachmentMode attachment_mode = AttachmentMode::none;

    bool operator==(const SearchPlan&) const = default;
};

// Header guesses at an attachment: they also match multipart/mixed messages
// that hold only text.
inline constexpr std::string_view header_attachment_clause
    = "OR HEADER Content-Disposition attachment HEADER Content-Type multipart/mixed";
inline constexpr std::string_view gmail_attachment_clause = R"(X-GM-RAW "has:attachment")";

inline constexpr std::string_view invalid_date_filter_text
    = "Invalid date filter: expected a date as YYYY-MM-DD between 1970 and 2100.";

// Absent and empty dates are no filter; anything else must read as parse_ymd
// reads it, or the fixed text above is the error.
Result<void> validate_date_filter(const std::optional<std::string>& date);

// Exactly "YYYY-MM-DD", a real Gregorian day in the years 1970 to 2100.
std::optional<std::chrono::year_month_day> parse_ymd(std::string_view text);

// The RFC 3501 date of a "YYYY-MM-DD" text: 2024-03-05 gives "5-Mar-2024".
std::optional<std::string> imap_date(std::string_view text);

// One of Gmail's two IMAP host names (a build setting), after trimming and
// ASCII lower-casing; no sub-domain matches.
bool is_gmail_host(std::string_view imap_host);

#ifdef QB_TEST_BUILD
// Test builds only: one more host name that counts as Gmail's, for a local
// server that plays Gmail in end-to-end tests (empty: none).
void test_only_set_gmail_host(std::string host);
#endif

// SENTSINCE, SENTBEFORE, the attachment clause, LARGER, SMALLER, in this
// order and joined by one blank; a date that does not read is left out.
std::string build_search_criteria(const MessageFilter& filter, bool gmail);

// Gmail answers the attachment question itself; elsewhere it is left to the
// per-message test and kept out of the criteria.
SearchPlan build_search_plan(const MessageFilter& filter, bool gmail);
SearchPlan search_plan_from_text(std::string criteria);

// The plan as one criteria text, with the attachment test approximated by
// the header clause (where the per-message test is unwanted or failed).
std::string plan_to_search_text(const SearchPlan& plan);

// True when the text is empty after trimming Unicode white space.
bool is_blank(std::string_view text);

// "first second", or whichever is not blank (the second when both are);
// texts are used untrimmed.
std::string join_criteria(std::string_view first, std::string_view second);

// The first C0 control character, DEL or C1 control character (U+0000 to
// U+001F, U+007F to U+009F), by code point.
std::optional<char32_t> find_control_char(std::string_view text);

// "Refused a search query with a control character (U+0009)."
Result<void> reject_control_chars(std::string_view text);

} // namespace qb::imap_client
