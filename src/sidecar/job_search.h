#pragma once

#include "imap_client/search_criteria.h"
#include "jobs/job_options.h"

#include <string>
#include <string_view>

namespace qb::sidecar {

// The IMAP SEARCH criteria of a job's date, attachment and size filters, as
// one text (empty when the job has none). Dates that do not read are left
// out: the job start validates them first. A Gmail source asks Gmail itself
// about attachments.
std::string job_search_criteria(const jobs::JobOptions& options, std::string_view source_host);

// The same filters as the local export's search plan: outside Gmail the
// attachment question is answered per message, not by the server search.
imap_client::SearchPlan export_search_criteria(const jobs::JobOptions& options, std::string_view source_host);

} // namespace qb::sidecar
