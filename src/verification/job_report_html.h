#pragma once

#include "verification/job_report.h"

#include <string>
#include <string_view>

namespace qb::verification {

// "&", "<", ">" and the quotation mark as character references ("&" first,
// so nothing is escaped twice). The apostrophe stays: values only ever go
// into element text and double-quoted attributes.
std::string html_escape(std::string_view text);

// The job report as a self-contained HTML page. Labels are German, French,
// Spanish, Turkish or Chinese when `locale` is exactly "de", "fr", "es", "tr"
// or "zh", else English; the locale itself becomes the page's language. The
// page carries a content security policy that allows no script.
std::string render_job_report_html(const JobReport& report, std::string_view locale);

} // namespace qb::verification
