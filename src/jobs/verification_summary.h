#pragma once

#include "util/json.h"
#include "util/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::jobs {

// Why a whole check, or one folder of it, could not be carried out. The local
// check also passes the export driver's own skip reasons through unchanged, so
// a note is an open text; these are the codes the report knows by name.
namespace note_code {
inline constexpr std::string_view not_verified = "not_verified";
inline constexpr std::string_view count_failed = "count_failed";
inline constexpr std::string_view list_failed = "list_failed";
inline constexpr std::string_view uidvalidity_changed = "uidvalidity_changed";
inline constexpr std::string_view uidvalidity_changed_earlier = "uidvalidity_changed_earlier";
} // namespace note_code

namespace summary_kind {
inline constexpr std::string_view migration = "migration";
inline constexpr std::string_view local = "local";
} // namespace summary_kind

namespace summary_status {
inline constexpr std::string_view complete = "complete";
inline constexpr std::string_view incomplete = "incomplete";
inline constexpr std::string_view unchecked = "unchecked";
} // namespace summary_status

struct MissingMessage {
    std::uint32_t uid = 0;
    std::string subject; // empty when not known
    std::string date; // empty when not known
};

// A folder that a local export now saves under a new name because the
// provider renumbered its messages (both names decoded from modified UTF-7).
struct RenumberedFolder {
    std::string folder;
    std::string saved_to;
};

// One checked folder.
struct FolderCheck {
    std::string name; // as shown to the user
    std::string destination; // migration only; empty for a local check
    std::uint64_t expected = 0;
    std::uint64_t present = 0;
    std::uint64_t missing = 0;
    std::uint64_t new_during_run = 0;
    std::uint64_t gone_during_run = 0;
    std::uint64_t elsewhere = 0;
    std::uint64_t surplus = 0;
    std::uint64_t hash_failed = 0;
    std::vector<MissingMessage> missing_items; // at most 50 across all folders
    std::optional<std::string> unchecked; // a note code
};

// The result of the check after a job. A plain value: it owns all its data,
// so copying it is a deep copy.
struct VerificationSummary {
    std::string kind; // summary_kind
    std::string format; // "" for a migration, "eml" or "mbox" for a local check
    std::string status; // "" until finalised, then a summary_status
    // The seven totals below are sums over `folders`, set by finalize_verification.
    std::uint64_t expected = 0;
    std::uint64_t present = 0;
    std::uint64_t missing = 0;
    std::uint64_t new_during_run = 0;
    std::uint64_t gone_during_run = 0;
    std::uint64_t elsewhere = 0;
    std::uint64_t surplus = 0;
    std::uint64_t hash_checked = 0;
    std::uint64_t hash_verified = 0;
    std::uint64_t hash_failed = 0;
    std::vector<std::string> hash_issues;
    std::uint64_t mbox_counted = 0;
    std::optional<std::uint64_t> tool_missing;
    std::optional<std::uint64_t> tool_errors;
    std::optional<std::string> note; // a note code
    std::string note_detail;
    std::vector<FolderCheck> folders; // in the order the check visited them
    std::vector<RenumberedFolder> renumbered;
    std::string report_path; // set once a report was written
    std::string report_text; // the report without its byte-order mark
};

// The JSON forms the pages read: every key always present, in this order;
// absent optional values are null, empty texts "" and empty lists [].
inline constexpr record::Table missing_message_fields { "MissingMessage", {},
    record::field("uid", &MissingMessage::uid), record::field("subject", &MissingMessage::subject),
    record::field("date", &MissingMessage::date) };

inline constexpr record::Table folder_check_fields { "FolderCheck", {}, record::field("name", &FolderCheck::name),
    record::field("destination", &FolderCheck::destination), record::field("expected", &FolderCheck::expected),
    record::field("present", &FolderCheck::present), record::field("missing", &FolderCheck::missing),
    record::field("newDuringRun", &FolderCheck::new_during_run),
    record::field("goneDuringRun", &FolderCheck::gone_during_run), record::field("elsewhere", &FolderCheck::elsewhere),
    record::field("surplus", &FolderCheck::surplus), record::field("hashFailed", &FolderCheck::hash_failed),
    record::field("missingItems", &FolderCheck::missing_items, record::list(missing_message_fields)),
    record::field("unchecked", &FolderCheck::unchecked) };

inline constexpr record::Table renumbered_folder_fields { "RenumberedFolder", {},
    record::field("folder", &RenumberedFolder::folder), record::field("savedTo", &RenumberedFolder::saved_to) };

inline constexpr record::Table verification_summary_fields { "VerificationSummary", {},
    record::field("kind", &VerificationSummary::kind), record::field("format", &VerificationSummary::format),
    record::field("status", &VerificationSummary::status), record::field("expected", &VerificationSummary::expected),
    record::field("present", &VerificationSummary::present), record::field("missing", &VerificationSummary::missing),
    record::field("newDuringRun", &VerificationSummary::new_during_run),
    record::field("goneDuringRun", &VerificationSummary::gone_during_run),
    record::field("elsewhere", &VerificationSummary::elsewhere),
    record::field("surplus", &VerificationSummary::surplus),
    record::field("hashChecked", &VerificationSummary::hash_checked),
    record::field("hashVerified", &VerificationSummary::hash_verified),
    record::field("hashFailed", &VerificationSummary::hash_failed),
    record::field("hashIssues", &VerificationSummary::hash_issues),
    record::field("mboxCounted", &VerificationSummary::mbox_counted),
    record::field("toolMissing", &VerificationSummary::tool_missing),
    record::field("toolErrors", &VerificationSummary::tool_errors), record::field("note", &VerificationSummary::note),
    record::field("noteDetail", &VerificationSummary::note_detail),
    record::field("folders", &VerificationSummary::folders, record::list(folder_check_fields)),
    record::field("renumbered", &VerificationSummary::renumbered, record::list(renumbered_folder_fields)),
    record::field("reportPath", &VerificationSummary::report_path),
    record::field("reportText", &VerificationSummary::report_text) };

// Sums the folder rows into the seven totals (replacing what they held) and
// sets the status. A missing message outweighs a note: "incomplete" wins over
// "unchecked". The hash figures, `mbox_counted` and the tool's figures are the
// check's own and stay as they are.
void finalize_verification(VerificationSummary& summary);

// The deep copy that readers of a job's progress take under its lock.
VerificationSummary clone_verification_summary(const VerificationSummary& summary);

// verification_summary_fields.write(summary).
Json verification_summary_json(const VerificationSummary& summary);

} // namespace qb::jobs
