/*
 * Computes the totals and the status of a verification summary and converts the summary to JSON.
 * finalize_verification derives both from the per-folder checks together with the checksum, tool
 * and note fields already set, so it belongs after those are filled in and before the summary is
 * converted or shown. The JSON functions compute nothing themselves; they build the object from
 * the inside out, messages first, then folders, then the whole.
 */
#include "verification/verification_summary.h"

#include <algorithm>

namespace qb::verification {

namespace {

// Messages that are new, gone, found elsewhere or surplus do not count as a shortfall. An unset
// tool_missing counts as zero.
bool has_shortfall(const VerificationSummary& summary)
{
    return summary.missing > 0 || summary.hash_failed > 0 || summary.tool_missing.value_or(0) > 0;
}

// One unchecked folder is enough, even if the summary itself carries no note.
bool has_note(const VerificationSummary& summary)
{
    return summary.note.has_value()
        || std::any_of(summary.folders.begin(), summary.folders.end(),
            [](const FolderCheck& folder) { return folder.unchecked.has_value(); });
}

// An unset value becomes an explicit null instead of a missing key, so readers find the same keys
// every time.
Json optional_json(const std::optional<std::string>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

// Keeps "no figure" apart from "none": unset gives null, while a stored 0 stays 0.
Json optional_json(const std::optional<std::uint64_t>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json missing_message_json(const MissingMessage& message)
{
    Json json = Json::object();
    json["uid"] = message.uid;
    json["subject"] = message.subject;
    json["date"] = message.date;
    return json;
}

Json folder_check_json(const FolderCheck& folder)
{
    Json items = Json::array();
    for (const auto& message : folder.missing_items)
        items.push_back(missing_message_json(message));

    Json json = Json::object();
    json["name"] = folder.name;
    json["destination"] = folder.destination;
    json["expected"] = folder.expected;
    json["present"] = folder.present;
    json["missing"] = folder.missing;
    json["newDuringRun"] = folder.new_during_run;
    json["goneDuringRun"] = folder.gone_during_run;
    json["elsewhere"] = folder.elsewhere;
    json["surplus"] = folder.surplus;
    json["hashFailed"] = folder.hash_failed;
    json["missingItems"] = std::move(items);
    json["unchecked"] = optional_json(folder.unchecked);
    return json;
}

Json renumbered_folder_json(const RenumberedFolder& renumbered)
{
    Json json = Json::object();
    json["folder"] = renumbered.folder;
    json["savedTo"] = renumbered.saved_to;
    return json;
}

} // namespace

// The hash and tool figures are read but not summed from the folders, so the caller must have set
// them. Folder data may change and this may run again: the result depends on the current contents
// alone.
void finalize_verification(VerificationSummary& summary)
{
    // Starting from zero keeps a second call from doubling the totals.
    summary.expected = summary.present = summary.missing = 0;
    summary.new_during_run = summary.gone_during_run = summary.elsewhere = summary.surplus = 0;
    for (const auto& folder : summary.folders) {
        summary.expected += folder.expected;
        summary.present += folder.present;
        summary.missing += folder.missing;
        summary.new_during_run += folder.new_during_run;
        summary.gone_during_run += folder.gone_during_run;
        summary.elsewhere += folder.elsewhere;
        summary.surplus += folder.surplus;
    }

    // A shortfall outranks a note. Two folders, one with 2 missing messages and one unchecked,
    // give incomplete; without the missing messages they give unchecked. Complete therefore means
    // that neither was found.
    if (has_shortfall(summary))
        summary.status = summary_status::incomplete;
    else if (has_note(summary))
        summary.status = summary_status::unchecked;
    else
        summary.status = summary_status::complete;
}

VerificationSummary clone_verification_summary(const VerificationSummary& summary)
{
    return summary;
}

// Status and totals are copied as stored, so a summary that was not finalized shows whatever
// values it held. The list of hash issues goes out whole, unlike in the text report, which stops
// at a limit.
Json verification_summary_json(const VerificationSummary& summary)
{
    // Created as arrays up front so that an empty list is written as [] and not as null.
    Json folders = Json::array();
    for (const auto& folder : summary.folders)
        folders.push_back(folder_check_json(folder));
    Json renumbered = Json::array();
    for (const auto& entry : summary.renumbered)
        renumbered.push_back(renumbered_folder_json(entry));

    Json json = Json::object();
    json["kind"] = summary.kind;
    json["format"] = summary.format;
    json["status"] = summary.status;
    json["expected"] = summary.expected;
    json["present"] = summary.present;
    json["missing"] = summary.missing;
    json["newDuringRun"] = summary.new_during_run;
    json["goneDuringRun"] = summary.gone_during_run;
    json["elsewhere"] = summary.elsewhere;
    json["surplus"] = summary.surplus;
    json["hashChecked"] = summary.hash_checked;
    json["hashVerified"] = summary.hash_verified;
    json["hashFailed"] = summary.hash_failed;
    json["hashIssues"] = summary.hash_issues;
    json["mboxCounted"] = summary.mbox_counted;
    json["toolMissing"] = optional_json(summary.tool_missing);
    json["toolErrors"] = optional_json(summary.tool_errors);
    json["note"] = optional_json(summary.note);
    json["noteDetail"] = summary.note_detail;
    json["folders"] = std::move(folders);
    json["renumbered"] = std::move(renumbered);
    json["reportPath"] = summary.report_path;
    json["reportText"] = summary.report_text;
    return json;
}

} // namespace qb::verification
