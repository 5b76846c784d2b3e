#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qb::vault_export {

// The key under which an archive output is reserved: the canonical parent
// folder joined with the file name, full Unicode lower-cased, so that two
// spellings of one folder and names differing in case meet in one key.
std::string output_key(const std::filesystem::path& output_path);

// An archive output being written by this process. Reserving fails while
// another reservation holds the same key; the destructor releases it.
class OutputReservation {
public:
    static std::optional<OutputReservation> try_reserve(const std::filesystem::path& output_path);
    OutputReservation(OutputReservation&& other) noexcept;
    OutputReservation& operator=(OutputReservation&&) = delete;
    ~OutputReservation();

private:
    explicit OutputReservation(std::string key)
        : m_key(std::move(key))
    {
    }
    std::optional<std::string> m_key;
};

} // namespace qb::vault_export
