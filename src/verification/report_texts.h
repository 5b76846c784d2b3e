#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace qb::verification {

// The texts of a verification report, by role. Placeholders: "{n}" (a count),
// "{folder}" and "{target}" (folder names), "{date}" (a local "%Y-%m-%d"),
// "{checked}", "{ok}" and "{bad}" (the checksum figures).
enum class ReportText : std::size_t {
    file_prefix,
    title,
    label_created,
    label_app_version,
    label_job,
    job_backup,
    job_archive,
    job_migration,
    label_source,
    label_destination,
    label_format,
    label_result,
    heading_folder,
    heading_expected,
    heading_present,
    heading_missing,
    heading_new,
    result_complete,
    result_complete_one,
    result_missing,
    result_missing_one,
    result_not_fully_checked,
    result_checksum_failures,
    new_during_run,
    new_during_run_one,
    gone_during_run,
    found_elsewhere,
    surplus,
    surplus_one,
    renumbered_folder,
    renumbered_suffix,
    checksums_local,
    checksums_not_applicable,
    mbox_not_rehashed,
    counts_compared,
    tool_not_copied,
    missing_heading,
    no_subject,
    more_missing,
    not_checked,
    note_list_failed,
    note_uidvalidity_changed,
    note_uidvalidity_changed_earlier,
    note_count_failed,
    note_not_carried_out,
};

inline constexpr std::size_t report_text_count = 45;

// The fixed texts of one report language (UTF-8, compiled in).
struct VerificationTexts {
    std::array<std::string_view, report_text_count> texts;

    std::string_view operator[](ReportText role) const { return texts[static_cast<std::size_t>(role)]; }
};

// The report languages, in the order report file names are recognised.
inline constexpr std::array<std::string_view, 6> report_languages = { "de", "en", "fr", "es", "tr", "zh" };

// Exactly "de", "fr", "es", "tr" or "zh" selects that language; every other
// code ("DE", "de-DE", "en", "") selects English. The texts live as long as
// the program.
const VerificationTexts& report_texts(std::string_view language);

// The report's sentence for a note code; codes it does not know by name get
// the general "could not be carried out" text.
std::string_view note_text(const VerificationTexts& texts, std::string_view code);

} // namespace qb::verification
