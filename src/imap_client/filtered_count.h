#pragma once

#include "imap_client/account_config.h"
#include "imap_client/search_criteria.h"
#include "util/json.h"
#include "util/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qb::imap_client {

struct FilteredFolderCount {
    std::string folder; // raw name as listed
    std::uint32_t messages = 0;
};

// Counts, folder by folder in LIST order (virtual folders included), the
// messages of `source` that `filter` selects. With `exact_attachments` the
// attachment choice is decided per message from its structure (Gmail answers
// it itself); otherwise by header tests. A folder whose structures cannot be
// fetched is counted again by header tests on a new connection. Blocking.
Result<std::vector<FilteredFolderCount>> count_filtered_messages_blocking(
    const AccountConfig& source, const MessageFilter& filter, bool exact_attachments);

// The command: the count on the blocking pool, answered as
// [{"folder":…,"messages":…},…]; "Count task failed: …" when the task died.
Result<Json> count_filtered_messages(const AccountConfig& source, const MessageFilter& filter, bool exact_attachments);

} // namespace qb::imap_client
