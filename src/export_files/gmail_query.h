#pragma once

#include <string>
#include <string_view>

namespace qb::export_files {

// The search criteria of Gmail's mail without a user label: the criteria text
// (when not blank) followed by X-GM-RAW "has:nouserlabels -in:inbox ...".
std::string gmail_unlabelled_query(std::string_view criteria);

} // namespace qb::export_files
