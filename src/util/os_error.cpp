#include "util/os_error.h"

#include <array>
#include <cstring>

namespace qb {

std::string os_error_text(int error_number)
{
    // GNU strerror_r: returns either the buffer or a static text; strerror
    // itself may share one buffer between threads.
    std::array<char, 256> buffer {};
    return ::strerror_r(error_number, buffer.data(), buffer.size());
}

std::string os_error_text(const Error& failure)
{
    return failure.sys_errno != 0 ? os_error_text(failure.sys_errno) : failure.message;
}

Error os_error(int error_number)
{
    return Error(os_error_text(error_number), error_number);
}

} // namespace qb
