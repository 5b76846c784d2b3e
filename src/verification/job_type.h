#pragma once

#include "util/json.h"
#include "util/result.h"

#include <string_view>

namespace qb::verification {

// What a job does: copy to another server, or save to a local folder as a
// backup or an archive.
enum class JobType {
    migration,
    backup,
    archive,
};

// "migration", "backup" or "archive": the job type's JSON form.
std::string_view job_type_name(JobType type);

// Reads a job type from its name as a JSON string, or from an object with
// exactly one member named after it whose value is null. Names are compared
// exactly; anything else is refused with a text naming the allowed values.
Result<JobType> deserialize_job_type(const Json& value);

} // namespace qb::verification
