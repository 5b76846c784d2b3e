#include "preflight/preflight.h"

#include "util/unicode.h"
#include "util/utf8.h"

#include <string_view>

namespace qb::preflight {

namespace {

template <class T>
Json optional_json(const std::optional<T>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

std::string identity_part(std::string_view text)
{
    return unicode::to_lower_full(utf8::trim_white_space(text));
}

} // namespace

Json folder_detail_json(const FolderDetail& detail)
{
    Json out = Json::object();
    out["name"] = detail.name;
    out["displayName"] = detail.displayName;
    out["messages"] = detail.messages;
    out["sizeEstimate"] = detail.sizeEstimate;
    out["sizeExact"] = detail.sizeExact;
    if (detail.specialUse)
        out["specialUse"] = *detail.specialUse;
    out["existingMessages"] = optional_json(detail.existingMessages);
    return out;
}

Json preflight_result_json(const PreflightResult& result)
{
    Json details = Json::array();
    for (const FolderDetail& detail : result.folderDetails)
        details.push_back(folder_detail_json(detail));
    Json out = Json::object();
    out["sourceReachable"] = result.sourceReachable;
    out["destinationReachable"] = result.destinationReachable;
    out["sourceMailboxEstimatedBytes"] = result.sourceMailboxEstimatedBytes;
    out["totalMessages"] = result.totalMessages;
    out["folderCount"] = result.folderCount;
    out["folders"] = result.folders;
    out["folderDetails"] = std::move(details);
    out["warnings"] = result.warnings;
    out["blockers"] = result.blockers;
    out["authModeSource"] = result.authModeSource;
    out["authModeDestination"] = result.authModeDestination;
    out["jobType"] = verification::job_type_name(result.jobType);
    out["sourceWillRemainUnchanged"] = result.sourceWillRemainUnchanged;
    out["existingMessages"] = result.existingMessages;
    out["newMessages"] = result.newMessages;
    out["isIncremental"] = result.isIncremental;
    out["existingCreated"] = optional_json(result.existingCreated);
    out["destinationFreeBytes"] = optional_json(result.destinationFreeBytes);
    out["outputDir"] = optional_json(result.outputDir);
    out["destinationMessages"] = optional_json(result.destinationMessages);
    return out;
}

std::string mailbox_identity_key(const imap_client::AccountConfig& account)
{
    return identity_part(account.email) + "|" + identity_part(account.username) + "|" + identity_part(account.imapHost)
        + "|" + std::to_string(account.imapPort);
}

std::optional<sidecar::CheckedMailbox> checked_mailbox(const LastPreflight& last)
{
    // The copy is taken under the lock, so it is the old or the new record,
    // never a mixture; the rest works on the copy.
    std::optional<MailboxCheck> stored = last.copy();
    if (!stored || !stored->result.sourceReachable)
        return std::nullopt;
    sidecar::CheckedMailbox checked;
    checked.identity_key = std::move(stored->identity_key);
    for (FolderDetail& detail : stored->result.folderDetails)
        checked.details.push_back({ std::move(detail.name), std::move(detail.specialUse) });
    checked.folders = std::move(stored->result.folders);
    return checked;
}

} // namespace qb::preflight
