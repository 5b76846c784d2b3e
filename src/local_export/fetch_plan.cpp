/*
 * Decides which messages go into the next request and keeps the fetch state tidy between folders.
 * A window of unsaved UIDs is built first, and plan_bundle then cuts it to a leading run that fits
 * the count and memory limits, using the sizes in the state's map.
 */
#include "local_export/fetch_plan.h"

#include <fmt/format.h>

namespace qb::local_export {

// UIDs are unique only within a folder, so a body or size left behind could be taken for another
// message's. `bundle_failures` is kept and carries over to the next folder.
void reset_fetch_state_for_folder(FetchState& state)
{
    state.bundles_off_for_folder = false;
    state.size_map.clear();
    state.body_cache.clear();
    state.envelope_map.clear();
    state.sizes_known_up_to.reset();
    state.bundle_end.reset();
}

std::vector<Uid> next_uid_window(
    Uid current, std::span<const Uid> rest, const std::function<bool(Uid)>& is_saved, std::size_t limit)
{
    std::vector<Uid> window;
    if (limit == 0)
        return window;
    // `current` goes in without asking `is_saved`.
    window.push_back(current);
    for (auto uid : rest) {
        if (window.size() >= limit)
            break;
        if (!is_saved(uid))
            window.push_back(uid);
    }
    return window;
}

std::vector<Uid> filter_uids_above(std::span<const Uid> uids, std::optional<Uid> limit)
{
    std::vector<Uid> above;
    for (auto uid : uids) {
        if (!limit || uid > *limit)
            above.push_back(uid);
    }
    return above;
}

std::size_t plan_bundle(std::span<const Uid> window, const std::map<Uid, std::uint64_t>& size_map)
{
    std::size_t count = 0;
    std::uint64_t sum = 0;
    for (auto uid : window) {
        auto size = size_map.find(uid);
        // Stops instead of skipping, because the result counts leading UIDs and can't express a
        // gap.
        if (size == size_map.end() || size->second == 0 || size->second > max_bundle_bytes)
            break;
        // Sizes of 10, 5 and 2 MiB give 2: the third would raise the sum from 15 to 17 MiB.
        if (count == bundle_window || sum + size->second > max_bundle_bytes)
            break;
        sum += size->second;
        ++count;
    }
    return count == 0 ? 1 : count;
}

std::uint64_t announced_bundle_bytes(std::span<const Uid> uids, const std::map<Uid, std::uint64_t>& size_map)
{
    std::uint64_t sum = 0;
    for (auto uid : uids) {
        if (auto size = size_map.find(uid); size != size_map.end())
            sum += size->second;
    }
    return sum;
}

std::vector<Uid> bundle_uids_fetched(std::span<const Uid> uids, const std::map<Uid, std::string>& body_cache)
{
    std::vector<Uid> fetched;
    for (auto uid : uids) {
        if (body_cache.contains(uid))
            fetched.push_back(uid);
    }
    return fetched;
}

std::string format_fetch_summary(const FetchState& state)
{
    return fmt::format("Fetched {} messages in {} bundles and {} one at a time{}", state.bundle_messages, state.bundles,
        state.single_fetches, state.bundles_off_for_run ? " (bundles switched off after repeated failures)" : "");
}

} // namespace qb::local_export
