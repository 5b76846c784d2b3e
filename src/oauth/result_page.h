#pragma once

#include <string>
#include <string_view>

namespace qb::oauth {

enum class SignInOutcome { success, failure };

// The small HTML page the browser shows after the redirect, in the language
// of `locale` when it is exactly "de", "fr", "es", "tr" or "zh", else in
// English. It closes its window after four seconds.
std::string result_page(SignInOutcome outcome, std::string_view locale);

} // namespace qb::oauth
