/*
 * Keeps one process-wide set of the outputs being written. Reserving inserts a key and destroying
 * the reservation erases it, both under the same mutex.
 */
#include "vault_export/output_reservation.h"

#include "util/unicode.h"
#include "util/utf8.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace qb::vault_export {

namespace {

struct OutputsInProgress {
    std::mutex mutex;
    std::set<std::string> keys;
};

// Created on first use and never freed: reservations may end while the
// process exits.
OutputsInProgress& outputs_in_progress()
{
    static auto& outputs = *new OutputsInProgress;
    return outputs;
}

std::filesystem::path canonical_or_given(const std::filesystem::path& folder)
{
    // realpath allocates the result, so it is released with free. It fails for a folder that does
    // not exist, and the path is then used as given.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.c_str(), nullptr), std::free);
    return resolved ? std::filesystem::path(resolved.get()) : folder;
}

} // namespace

std::string output_key(const std::filesystem::path& output_path)
{
    auto parent = output_path.parent_path();
    // A bare "a.zip" has no parent; "." resolves to the current folder, so the key matches that of
    // the full path.
    if (parent.empty())
        parent = ".";
    auto name = unicode::to_lower_full(utf8::to_valid_lossy(output_path.filename().native()));
    return utf8::to_valid_lossy((canonical_or_given(parent) / name).native());
}

std::optional<OutputReservation> OutputReservation::try_reserve(const std::filesystem::path& output_path)
{
    // Made before the lock is taken, so the mutex is not held during file system access.
    auto key = output_key(output_path);
    auto& outputs = outputs_in_progress();
    std::scoped_lock lock(outputs.mutex);
    if (!outputs.keys.insert(key).second)
        return std::nullopt;
    return OutputReservation(std::move(key));
}

OutputReservation::OutputReservation(OutputReservation&& other) noexcept
    : m_key(std::exchange(other.m_key, std::nullopt))
{
}

OutputReservation::~OutputReservation()
{
    if (!m_key)
        return;
    auto& outputs = outputs_in_progress();
    std::scoped_lock lock(outputs.mutex);
    outputs.keys.erase(*m_key);
}

} // namespace qb::vault_export
