// The records that commands read from their JSON arguments: job options, the
// local destination and an account.
#include "imap_client/account_config.h"
#include "jobs/job_options.h"
#include "util/json.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto value = qb::parse_json_strict(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value.ok())
        return 0;
    (void)qb::jobs::read_job_options(*value);
    (void)qb::jobs::read_local_destination(*value);
    (void)qb::imap_client::read_account_config(*value);
    return 0;
}
