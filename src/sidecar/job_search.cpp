/*
 * Translates a job's filter options into the IMAP client's search forms, with the source host
 * deciding whether Gmail rules apply.
 */
#include "sidecar/job_search.h"

namespace qb::sidecar {

namespace {

imap_client::MessageFilter job_filter(const jobs::JobOptions& options)
{
    // The values are positional, so their order must follow the members of MessageFilter.
    return { options.date_filter_after, options.date_filter_before, options.attachment_filter, options.min_size_kb,
        options.max_size_kb };
}

} // namespace

std::string job_search_criteria(const jobs::JobOptions& options, std::string_view source_host)
{
    return imap_client::build_search_criteria(job_filter(options), imap_client::is_gmail_host(source_host));
}

imap_client::SearchPlan export_search_criteria(const jobs::JobOptions& options, std::string_view source_host)
{
    return imap_client::build_search_plan(job_filter(options), imap_client::is_gmail_host(source_host));
}

} // namespace qb::sidecar
