#pragma once

#include "verification/verification_report.h"

#include <cstdlib>
#include <ctime>

namespace qb::verification::test {

// 2024-05-01 14:30 UTC; the tests run with the time zone set to UTC.
inline constexpr std::time_t may_first_1430 = 1714573800;

inline void use_utc_time_zone()
{
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
}

// A local EML check with a bit of everything a report shows: missing
// messages with and without a subject, a renumbered folder, unchecked
// folders, a note, changes during the run and a checksum problem.
inline jobs::VerificationSummary eventful_local_summary()
{
    jobs::VerificationSummary summary;
    summary.kind = "local";
    summary.format = "eml";
    summary.hash_checked = 13;
    summary.hash_verified = 12;
    summary.hash_failed = 1;
    summary.hash_issues = { "Content differs: INBOX/17.eml" };
    summary.note = "not_verified";
    summary.note_detail = "connection broken: reset by peer";

    jobs::FolderCheck inbox;
    inbox.name = "INBOX";
    inbox.expected = 12;
    inbox.present = 9;
    inbox.missing = 3;
    inbox.new_during_run = 1;
    inbox.missing_items = { { 41, "Invoice May", "Tue, 30 Apr 2024 09:12:00 +0200" }, { 42, "  ", "" } };
    jobs::FolderCheck sent;
    sent.name = "Sent";
    sent.expected = 7;
    sent.present = 5;
    sent.unchecked = "uidvalidity_changed";
    jobs::FolderCheck archive;
    archive.name = "Archive/2023";
    archive.unchecked = "list_failed";
    jobs::FolderCheck drafts;
    drafts.name = "Entwürfe";
    drafts.expected = 4;
    drafts.present = 4;
    drafts.gone_during_run = 2;
    summary.folders = { inbox, sent, archive, drafts };
    summary.renumbered = { { "Sent", "Sent 2024-05-01" } };
    jobs::finalize_verification(summary);
    return summary;
}

inline ReportContext backup_context(std::string language)
{
    return ReportContext { std::move(language), jobs::JobType::backup, "anna.berg@example.org",
        "/home/anna/Quillbox Backup", may_first_1430 };
}

} // namespace qb::verification::test
