#include "framework/opener.h"

#include <chrono>
#include <fmt/format.h>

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

Result<void> open_with_default_checked(const std::string& target)
{
    auto status = open_with_default(target);
    if (!status)
        return Error(fmt::format("xdg-open: {}", status.error().message));
    if (status->signal != 0)
        return Error(fmt::format("xdg-open ended by signal {}", status->signal));
    if (!status->success())
        return Error(fmt::format("xdg-open exited with status {}", status->code));
    return {};
}

} // namespace qb::framework
