/*
 * Writes the mailbox check as JSON and reduces a stored check to what a job start needs. Two
 * constexpr tables pair JSON keys with struct members, and the outer one uses the inner for its
 * folder list. mailbox_identity_key builds the text that tells whose mailbox is meant, and
 * checked_mailbox passes on the key stored with the check, so a caller can compare the two.
 */
#include "preflight/preflight.h"

#include "util/record.h"
#include "util/unicode.h"
#include "util/utf8.h"

#include <string_view>

namespace qb::preflight {

namespace {

using record::field;
using record::Presence;

// Must stand before preflight_result_fields, which uses it for the elements of folderDetails. A
// key changed here therefore changes both the single-folder JSON and the full answer.
constexpr record::Table folder_detail_fields { "FolderDetail", {}, field("name", &FolderDetail::name),
    field("displayName", &FolderDetail::display_name), field("messages", &FolderDetail::messages),
    field("sizeEstimate", &FolderDetail::size_estimate), field("sizeExact", &FolderDetail::size_exact),
    field("specialUse", &FolderDetail::special_use, Presence::left_out_when_empty),
    field("existingMessages", &FolderDetail::existing_messages) };

// A new member of PreflightResult reaches the JSON only once it has a field here, and its place in
// the table sets its place in the output. jobType is an enum and goes through its codec.
constexpr record::Table preflight_result_fields { "PreflightResult", {},
    field("sourceReachable", &PreflightResult::source_reachable),
    field("destinationReachable", &PreflightResult::destination_reachable),
    field("sourceMailboxEstimatedBytes", &PreflightResult::source_mailbox_estimated_bytes),
    field("totalMessages", &PreflightResult::total_messages), field("folderCount", &PreflightResult::folder_count),
    field("folders", &PreflightResult::folders),
    field("folderDetails", &PreflightResult::folder_details, record::list(folder_detail_fields)),
    field("warnings", &PreflightResult::warnings), field("blockers", &PreflightResult::blockers),
    field("authModeSource", &PreflightResult::auth_mode_source),
    field("authModeDestination", &PreflightResult::auth_mode_destination),
    field("jobType", &PreflightResult::job_type, jobs::job_type_codec),
    field("sourceWillRemainUnchanged", &PreflightResult::source_will_remain_unchanged),
    field("existingMessages", &PreflightResult::existing_messages),
    field("newMessages", &PreflightResult::new_messages), field("isIncremental", &PreflightResult::is_incremental),
    field("existingCreated", &PreflightResult::existing_created),
    field("destinationFreeBytes", &PreflightResult::destination_free_bytes),
    field("outputDir", &PreflightResult::output_dir),
    field("destinationMessages", &PreflightResult::destination_messages) };

// Makes spelling variants equal: " User " and "user" give the same part.
std::string identity_part(std::string_view text)
{
    return unicode::to_lower_full(utf8::trim_white_space(text));
}

} // namespace

Json folder_detail_json(const FolderDetail& detail)
{
    return folder_detail_fields.write(detail);
}

Json preflight_result_json(const PreflightResult& result)
{
    return preflight_result_fields.write(result);
}

std::string mailbox_identity_key(const imap_client::AccountConfig& account)
{
    // For the email "User", the username " user ", the host "Mail" and port 993 the key is
    // "user|user|mail|993". Any change to this form stops new keys from matching those already
    // stored with a check.
    return identity_part(account.email) + "|" + identity_part(account.username) + "|" + identity_part(account.imap_host)
        + "|" + std::to_string(account.imap_port);
}

std::optional<CheckedMailbox> checked_mailbox(const LastPreflight& last)
{
    // The copy is taken under the lock, so it is the old or the new record,
    // never a mixture; the rest works on the copy.
    std::optional<MailboxCheck> stored = last.copy();
    if (!stored || !stored->result.source_reachable)
        return std::nullopt;
    CheckedMailbox checked;
    // The moves empty only this call's copy; the record in `last` stays whole for the next reader.
    checked.identity_key = std::move(stored->identity_key);
    // The reference is non-const because moving from a const element would silently copy. Order
    // carries over, while sizes and message counts are left behind.
    for (FolderDetail& detail : stored->result.folder_details)
        checked.details.push_back({ std::move(detail.name), std::move(detail.special_use) });
    // This list is taken over as the check stored it and is not rebuilt from details.
    checked.folders = std::move(stored->result.folders);
    return checked;
}

} // namespace qb::preflight
