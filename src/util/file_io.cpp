#include "util/file_io.h"

#include "util/hex.h"
#include "util/random.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace qb {

Result<std::string> read_file(const std::filesystem::path& path, std::uint64_t max_bytes)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return errno_error("open " + path.string(), errno);
    struct stat info { };
    if (::fstat(fd.get(), &info) != 0)
        return errno_error("stat " + path.string(), errno);
    if (static_cast<std::uint64_t>(info.st_size) > max_bytes)
        return errno_error("read " + path.string(), EFBIG);

    std::string content;
    content.reserve(static_cast<std::size_t>(info.st_size));
    std::array<char, 65536> buffer;
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno_error("read " + path.string(), errno);
        }
        if (got == 0)
            break;
        content.append(buffer.data(), static_cast<std::size_t>(got));
        if (content.size() > max_bytes)
            return errno_error("read " + path.string(), EFBIG);
    }
    return content;
}

Result<void> write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno_error("write", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void> write_file_all(const std::filesystem::path& path, std::string_view content)
{
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.valid())
        return errno_error("open " + path.string(), errno);
    QB_TRY(write_all(fd.get(), content));
    if (::close(fd.release()) != 0)
        return errno_error("close " + path.string(), errno);
    return {};
}

Result<void> fsync_directory(const std::filesystem::path& directory)
{
    UniqueFd fd(::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return errno_error("open " + directory.string(), errno);
    if (::fsync(fd.get()) != 0)
        return errno_error("fsync " + directory.string(), errno);
    return {};
}

Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view content, unsigned mode)
{
    std::array<std::uint8_t, 6> random {};
    fill_random(random);
    auto temporary = path;
    temporary += ".tmp-" + hex::encode_lower(random);

    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.valid())
        return errno_error("create " + temporary.string(), errno);
    auto written = write_all(fd.get(), content);
    if (written.ok() && ::fsync(fd.get()) != 0)
        written = errno_error("fsync " + temporary.string(), errno);
    if (written.ok() && ::close(fd.release()) != 0)
        written = errno_error("close " + temporary.string(), errno);
    if (written.ok() && ::rename(temporary.c_str(), path.c_str()) != 0)
        written = errno_error("rename " + path.string(), errno);
    if (!written.ok()) {
        fd.reset();
        ::unlink(temporary.c_str());
        return written;
    }
    return fsync_directory(path.parent_path());
}

} // namespace qb
