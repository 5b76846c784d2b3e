#pragma once

#include "util/json.h"
#include "util/result.h"
#include "verification/job_report.h"

#include <optional>
#include <string>
#include <string_view>

namespace qb::verification {

// Command `export_report`: the report as pretty-printed JSON ("json") or as
// an HTML page ("html"), returned as a JSON string. The format is compared
// exactly; a missing locale means German.
Result<Json> export_report(const JobReport& report, std::string_view format, const std::optional<std::string>& locale);

} // namespace qb::verification
