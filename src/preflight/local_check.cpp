#include "preflight/preflight.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <unistd.h>

namespace qb::preflight {

namespace {

// A unique name per probe: mkstemp creates it with O_CREAT|O_EXCL, so an
// existing file or a link planted under the name is never opened, and its
// target never written or truncated.
constexpr std::string_view probe_template = ".quillbox_write_test.XXXXXX";

bool write_probe(const std::filesystem::path& folder)
{
    std::string path = (folder / std::string(probe_template)).string();
    int fd = ::mkstemp(path.data());
    if (fd < 0)
        return false;
    constexpr std::string_view content = "test";
    bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    bool closed = ::close(fd) == 0;
    // A probe that cannot be removed does not make the folder unusable.
    ::unlink(path.c_str());
    return written && closed;
}

} // namespace

Result<void> require_absolute_destination(const std::filesystem::path& folder)
{
    if (!folder.is_absolute())
        return Error("The destination folder must be an absolute path.");
    return {};
}

bool check_local_destination(const std::filesystem::path& folder)
{
    if (!require_absolute_destination(folder).ok())
        return false;
    std::error_code error;
    auto status = std::filesystem::status(folder, error);
    if (error || !std::filesystem::exists(status)) {
        // Created with every missing parent, 0777 before the umask; it stays.
        std::filesystem::create_directories(folder, error);
        if (error)
            return false;
    } else if (!std::filesystem::is_directory(status)) {
        return false;
    }
    return write_probe(folder);
}

} // namespace qb::preflight
