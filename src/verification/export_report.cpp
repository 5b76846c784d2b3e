/*
 * Chooses the renderer by the format text and wraps its output in one JSON string value; the
 * locale matters only for HTML, where "de" is the fallback.
 */
#include "verification/export_report.h"

#include "verification/job_report_html.h"

namespace qb::verification {

Result<Json> export_report(const JobReport& report, std::string_view format, const std::optional<std::string>& locale)
{
    if (format == "json")
        return Json(to_json_text_pretty(job_report_json(report)));
    if (format == "html")
        return Json(render_job_report_html(report, locale.value_or("de")));
    return Error("Unsupported format. Use 'json' or 'html'.");
}

} // namespace qb::verification
