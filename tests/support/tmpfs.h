#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qb::test {

// A small tmpfs mounted at `where` while the object lives, for disk-full
// cases (`inodes` bounds the files and folders it holds); none when mounting
// is not permitted here (not root).
class TmpfsMount {
public:
    static std::optional<TmpfsMount> mount(
        const std::filesystem::path& where, const std::string& size, std::optional<std::size_t> inodes = {});
    TmpfsMount(TmpfsMount&& other) noexcept;
    TmpfsMount& operator=(TmpfsMount&&) = delete;
    ~TmpfsMount();

private:
    explicit TmpfsMount(std::filesystem::path where)
        : m_where(std::move(where))
    {
    }
    std::filesystem::path m_where;
};

} // namespace qb::test
