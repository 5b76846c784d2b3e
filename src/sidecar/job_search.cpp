#include "sidecar/job_search.h"

#include "imap_client/search_criteria.h"

namespace qb::sidecar {

std::string job_search_criteria(const JobOptions& options, std::string_view source_host)
{
    const imap_client::MessageFilter filter { options.dateFilterAfter, options.dateFilterBefore,
        options.attachmentFilter, options.minSizeKB, options.maxSizeKB };
    return imap_client::build_search_criteria(filter, imap_client::is_gmail_host(source_host));
}

} // namespace qb::sidecar
