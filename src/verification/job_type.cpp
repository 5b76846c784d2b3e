/*
 * Converts job types to and from their JSON names through one table, so a name that is written can
 * also be read back.
 */
#include "verification/job_type.h"

#include <array>
#include <utility>

namespace qb::verification {

namespace {

constexpr std::array<std::pair<std::string_view, JobType>, 3> job_types { {
    { "migration", JobType::migration },
    { "backup", JobType::backup },
    { "archive", JobType::archive },
} };

Error invalid_type(const Json& value, std::string_view expected)
{
    return Error("invalid type: " + std::string(value.type_name()) + ", expected " + std::string(expected));
}

Result<JobType> job_type_named(std::string_view name)
{
    for (const auto& [known, type] : job_types) {
        if (name == known)
            return type;
    }
    // The names are spelled out here by hand, so a new table entry needs this text changed too.
    return Error("unknown variant `" + std::string(name) + "`, expected one of `migration`, `backup`, `archive`");
}

} // namespace

std::string_view job_type_name(JobType type)
{
    for (const auto& [name, known] : job_types) {
        if (type == known)
            return name;
    }
    // Reached only for a value outside the table, which then reads as "migration".
    return job_types.front().first;
}

Result<JobType> deserialize_job_type(const Json& value)
{
    if (value.is_string())
        return job_type_named(value.get_ref<const std::string&>());
    // The size is tested first, so begin() below has a member to point at; {"backup": null}
    // passes.
    if (!value.is_object() || value.size() != 1)
        return invalid_type(value, "enum JobType");
    auto member = value.begin();
    JobType type = QB_TRY(job_type_named(member.key()));
    if (!member.value().is_null())
        return invalid_type(member.value(), "unit variant");
    return type;
}

} // namespace qb::verification
