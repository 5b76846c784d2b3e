#pragma once

#include "sidecar/job_options.h"

#include <string>
#include <string_view>

namespace qb::sidecar {

// The IMAP SEARCH criteria of a job's date, attachment and size filters, as
// one text (empty when the job has none). Dates that do not read are left
// out: the job start validates them first. A Gmail source asks Gmail itself
// about attachments.
std::string job_search_criteria(const JobOptions& options, std::string_view source_host);

} // namespace qb::sidecar
