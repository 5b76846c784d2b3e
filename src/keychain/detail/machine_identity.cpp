/*
 * Builds the text that stands in for a secret when the machine-bound key is derived. It is read
 * afresh from the environment and the system at each call, so a changed user or host name gives
 * another key.
 */
#include "keychain/detail/machine_identity.h"

#include "util/utf8.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace qb::keychain::detail {

namespace {

// These five values are part of the derived key: changing one makes every
// vault written under the machine-bound key unreadable.
constexpr const char* user_placeholder = "unknown-user";
constexpr const char* host_placeholder = "unknown-host";
constexpr char user_separator = '@';
constexpr char host_separator = ':';
constexpr const char* identity_word = "vault";

std::optional<std::string> text_variable(const char* name)
{
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as found: with USER empty the identity starts with
    // "@". Invalid UTF-8 counts as unset and passes the search on.
    if (!value || !utf8::is_valid(value))
        return std::nullopt;
    return std::string(value);
}

std::string user_name()
{
    if (auto user = text_variable("USER"))
        return *user;
    if (auto user = text_variable("USERNAME"))
        return *user;
    return user_placeholder;
}

std::string host_name()
{
    long limit = ::sysconf(_SC_HOST_NAME_MAX);
    // sysconf may answer -1 for no fixed limit; the floor of 255 then gives 256 bytes, the extra
    // one for the terminator.
    std::size_t size = static_cast<std::size_t>(std::max<long>(limit, 255)) + 1;
    std::vector<char> buffer(size, '\0');
    if (::gethostname(buffer.data(), buffer.size()) != 0)
        return host_placeholder;
    std::size_t length = ::strnlen(buffer.data(), buffer.size());
    return utf8::to_valid_lossy(std::string_view(buffer.data(), length));
}

} // namespace

std::string machine_identity()
{
    std::string identity = user_name();
    identity += user_separator;
    identity += host_name();
    identity += host_separator;
    identity += identity_word;
    return identity;
}

} // namespace qb::keychain::detail
