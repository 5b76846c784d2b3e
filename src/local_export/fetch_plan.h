#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qb::local_export {

using Uid = std::uint32_t;

// The sender and date of a message's ENVELOPE, for its MBOX From_ line. An
// empty sender stands for the placeholder address the From_ line writer uses.
struct EnvelopeParts {
    std::string sender;
    std::string date;

    bool operator==(const EnvelopeParts&) const = default;
};

// How many UIDs one bundle may hold, and how far ahead sizes are asked for.
inline constexpr std::size_t bundle_window = 50;
inline constexpr std::size_t size_lookahead_window = 500;
inline constexpr std::size_t uids_per_size_request = 500;
// Both the largest message that may join a bundle and the largest announced
// size of a whole bundle: what one bundle may cost in memory.
inline constexpr std::uint64_t max_bundle_bytes = 16 * 1024 * 1024;
inline constexpr std::uint32_t bundle_failures_for_run = 3;
inline constexpr std::uint32_t max_reconnects = 20;

// What a run knows about fetching: one per run, created before the first
// folder. The maps and the two UID limits belong to the current folder
// (reset_fetch_state_for_folder); the counters and the run-wide switches
// last the run.
struct FetchState {
    std::optional<Uid> sizes_known_up_to;
    std::optional<Uid> bundle_end;
    std::map<Uid, std::uint64_t> size_map; // announced RFC822.SIZE
    std::map<Uid, std::string> body_cache; // bodies of bundles, not taken yet
    std::map<Uid, EnvelopeParts> envelope_map; // MBOX only
    std::uint64_t bundle_messages = 0;
    std::uint64_t single_fetches = 0;
    std::uint32_t bundle_failures = 0; // in a row
    std::uint32_t bundles = 0;
    bool envelopes_in_bundles = false;
    bool bundles_off_for_run = false;
    bool bundles_off_for_folder = false;
};

void reset_fetch_state_for_folder(FetchState& state);

// `current`, then the UIDs of `rest` in order that `is_saved` does not report
// as saved, until the list holds `limit` UIDs.
std::vector<Uid> next_uid_window(
    Uid current, std::span<const Uid> rest, const std::function<bool(Uid)>& is_saved, std::size_t limit);

// The UIDs above `limit`, in list order; all of them without a limit.
std::vector<Uid> filter_uids_above(std::span<const Uid> uids, std::optional<Uid> limit);

// How many leading UIDs of the window to fetch in one request: as many as
// have a known size of 1 byte to 16 MiB, at most 50 and 16 MiB in all; at
// least 1 (the first message alone).
std::size_t plan_bundle(std::span<const Uid> window, const std::map<Uid, std::uint64_t>& size_map);

// The sum of the known announced sizes of the UIDs.
std::uint64_t announced_bundle_bytes(std::span<const Uid> uids, const std::map<Uid, std::uint64_t>& size_map);

// The UIDs that have a body waiting in the cache, in list order.
std::vector<Uid> bundle_uids_fetched(std::span<const Uid> uids, const std::map<Uid, std::string>& body_cache);

// "Fetched {} messages in {} bundles and {} one at a time", with a note when
// bundles were switched off for the run.
std::string format_fetch_summary(const FetchState& state);

} // namespace qb::local_export
