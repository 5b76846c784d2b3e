#pragma once

#include "util/json.h"
#include "util/record.h"
#include "util/result.h"

#include <string_view>

namespace qb::jobs {

// What a job does: copy to another server, or save to a local folder as a
// backup or an archive.
enum class JobType {
    migration,
    backup,
    archive,
};

// A job type's JSON form: its name as a string, read also from an object
// with exactly one member named after it whose value is null. Names are
// compared exactly; anything else is refused with a text naming the allowed
// values.
inline constexpr record::Variants<JobType, 3> job_type_codec { "JobType",
    { { { "migration", JobType::migration }, { "backup", JobType::backup }, { "archive", JobType::archive } } } };

// "migration", "backup" or "archive".
std::string_view job_type_name(JobType type);

Result<JobType> read_job_type(const Json& value);

} // namespace qb::jobs
