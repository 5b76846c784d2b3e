#include "framework/opener.h"

#include <chrono>

namespace qb::framework {

Result<runtime::ExitStatus> open_with_default(const std::string& target)
{
    runtime::ProcessOptions options;
    // "--" is not understood by xdg-open; a target starting with "-" is made
    // harmless by the callers (absolute paths, URLs with a scheme).
    options.argv = { "xdg-open", target };
    options.stdout_mode = runtime::Stdio::null;
    options.stderr_mode = runtime::Stdio::null;
    auto child = QB_TRY(runtime::Child::spawn(options));
    return child.wait();
}

} // namespace qb::framework
