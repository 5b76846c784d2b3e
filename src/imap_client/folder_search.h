#pragma once

#include "imap_client/imap_session.h"
#include "imap_client/search_criteria.h"
#include "util/result.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace qb::imap_client {

// UID → whether the message matches the plan's attachment mode.
using AttachmentDecisions = std::map<std::uint32_t, bool>;

struct FolderSearchResult {
    std::vector<std::uint32_t> uids; // ascending
    std::optional<std::uint32_t> uid_validity;
    std::uint32_t exists = 0;
    // Every decision made or taken over in this call; hand it back as
    // `known_decisions` next time to spare the server the same questions.
    AttachmentDecisions decisions;
};

// UIDs per BODYSTRUCTURE request.
inline constexpr std::size_t bodystructure_chunk = 500;

// Runs `plan` on one folder: the server search, and for an attachment mode
// a BODYSTRUCTURE test of the messages a wide header search leaves in,
// except those in `known_decisions`. Messages whose structure could not be
// read are kept. When the server refuses the structures, header tests
// decide instead; when the connection breaks meanwhile the error reads
// "connection broken: BODYSTRUCTURE in folder '<folder>': …" and has the
// cause structure_unavailable.
Result<FolderSearchResult> search_folder_with_plan(
    ImapSession& session, std::string_view folder, const SearchPlan& plan, const AttachmentDecisions& known_decisions);

// Puts a new session in place of one that broke, told the failure that
// broke it.
using Reconnect = std::function<Result<void>(const Error& failure)>;

// search_folder_with_plan, and when the server could not deliver the
// structures, `reconnect` (which puts a new session in `session`'s place)
// and the search once more with the plan's text form, which then replaces
// `plan`. The error is the reconnect's or the last search's.
Result<FolderSearchResult> search_with_structure_fallback(ImapSession& session, std::string_view folder,
    SearchPlan& plan, const AttachmentDecisions& known_decisions, const Reconnect& reconnect);

} // namespace qb::imap_client
