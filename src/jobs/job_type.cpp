/*
 * Forwards job type names and JSON reading to job_type_codec, the single name table.
 */
#include "jobs/job_type.h"

namespace qb::jobs {

std::string_view job_type_name(JobType type)
{
    return job_type_codec.name_of(type);
}

Result<JobType> read_job_type(const Json& value)
{
    return job_type_codec.read(value);
}

} // namespace qb::jobs
