/*
 * Checks the planning behind a bundled mail fetch: which UIDs come next, how many of them fit into
 * one bundle, what is counted and which folders are left out. The functions work on plain UIDs,
 * sizes and state, so no server is needed. The central path is a window from next_uid_window that
 * plan_bundle cuts to a count, after which the caller moves on by that count.
 */
#include "local_export/export_driver.h"
#include "local_export/fetch_plan.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace qb::local_export;

namespace {

std::vector<Uid> uid_range(Uid first, Uid count)
{
    std::vector<Uid> uids(count);
    std::iota(uids.begin(), uids.end(), first);
    return uids;
}

std::map<Uid, std::uint64_t> sizes_of(const std::vector<Uid>& uids, std::uint64_t size)
{
    std::map<Uid, std::uint64_t> sizes;
    for (auto uid : uids)
        sizes[uid] = size;
    return sizes;
}

} // namespace

TEST(PlanBundle, CountsLeadingMessagesWithinTheLimits)
{
    struct Case {
        const char* name;
        std::vector<Uid> window;
        std::map<Uid, std::uint64_t> sizes;
        std::size_t expected;
    };
    auto fifty = uid_range(1, 50);
    auto sixty = uid_range(1, 60);
    auto mixed = sizes_of(fifty, 1000);
    // UID 4 has no usable size, so the bundle stops before it and holds UIDs 1 to 3.
    mixed[4] = 0;
    auto huge_first = sizes_of(fifty, 1000);
    huge_first[1] = max_bundle_bytes + 1;
    // Two halves add up to the limit itself, which still fits; the comparison must not be strict.
    auto exactly_limit = sizes_of(uid_range(1, 2), max_bundle_bytes / 2);
    // For the third case, 41 * 400,000 = 16,400,000 bytes is within 16 MiB (16,777,216), and a
    // 42nd message would make 16,800,000. The result is at least 1 even for an empty window or an
    // unknown first size, so a caller that advances by it cannot stand still.
    const Case cases[] = {
        { "fifty small messages", fifty, sizes_of(fifty, 1000), 50 },
        { "never more than fifty", sixty, sizes_of(sixty, 10), 50 },
        { "41 of 400,000 bytes fit in 16 MiB", fifty, sizes_of(fifty, 400'000), 41 },
        { "a size of 0 ends the bundle", fifty, mixed, 3 },
        { "a first message above 16 MiB goes alone", fifty, huge_first, 1 },
        { "a first message without a size goes alone", fifty, {}, 1 },
        { "the sum may reach 16 MiB exactly", uid_range(1, 2), exactly_limit, 2 },
        { "an empty window plans one", {}, {}, 1 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(plan_bundle(test.window, test.sizes), test.expected);
    }
}

TEST(PlanBundle, OneHundredTwentySmallMessagesMakeBundlesOfFiftyFiftyAndTwenty)
{
    auto all = uid_range(1, 120);
    auto sizes = sizes_of(all, 2000);
    std::vector<std::size_t> bundles;
    std::span<const Uid> rest(all);
    while (!rest.empty()) {
        // The current UID is passed apart from the rest, hence front() and subspan(1). The loop
        // condition keeps front() from being called on an empty span.
        auto window = next_uid_window(
            rest.front(), rest.subspan(1), [](Uid) { return false; }, bundle_window);
        auto count = plan_bundle(window, sizes);
        bundles.push_back(count);
        // Leaves 120, 70, 20 and then 0 messages. The count must not exceed what remains, or
        // subspan would be undefined.
        rest = rest.subspan(count);
    }
    EXPECT_EQ(bundles, (std::vector<std::size_t> { 50, 50, 20 }));
}

TEST(NextUidWindow, StartsWithTheCurrentUidAndSkipsSavedOnes)
{
    std::vector<Uid> rest { 2, 3, 4, 5, 6, 7 };
    // Even UIDs count as saved. The current UID is not put to this test: 2 heads the first window
    // although it is even, while the 2 inside rest is skipped. The limit includes the current UID,
    // so 3 gives 2, 3 and 5.
    auto saved = [](Uid uid) { return uid % 2 == 0; };
    EXPECT_EQ(next_uid_window(2, rest, saved, 3), (std::vector<Uid> { 2, 3, 5 }));
    EXPECT_EQ(next_uid_window(1, rest, saved, 10), (std::vector<Uid> { 1, 3, 5, 7 }));
    EXPECT_EQ(next_uid_window(1, rest, saved, 1), (std::vector<Uid> { 1 }));
}

TEST(FilterUidsAbove, KeepsOnlyUidsAboveTheLimit)
{
    std::vector<Uid> uids { 3, 7, 9, 12 };
    // No limit means that nothing is filtered, which differs from a limit that removes everything,
    // as 12 does below.
    EXPECT_EQ(filter_uids_above(uids, std::nullopt), uids);
    EXPECT_EQ(filter_uids_above(uids, 7), (std::vector<Uid> { 9, 12 }));
    EXPECT_TRUE(filter_uids_above(uids, 12).empty());
}

TEST(BundleHelpers, SumAnnouncedSizesAndListFetchedUids)
{
    std::map<Uid, std::uint64_t> sizes { { 1, 10 }, { 3, 30 } };
    // UID 2 has no announced size and adds nothing: 10 + 30 = 40.
    EXPECT_EQ(announced_bundle_bytes(std::vector<Uid> { 1, 2, 3 }, sizes), 40u);
    std::map<Uid, std::string> cache { { 3, "c" }, { 1, "a" } };
    // The result follows the order of the requested UIDs, not the sorted order of the cache, and
    // leaves out 2, which was not fetched.
    EXPECT_EQ(bundle_uids_fetched(std::vector<Uid> { 3, 2, 1 }, cache), (std::vector<Uid> { 3, 1 }));
}

TEST(FetchState, FolderResetKeepsRunWideCountersAndSwitches)
{
    FetchState state;
    state.sizes_known_up_to = 9;
    state.bundle_end = 5;
    state.size_map[1] = 1;
    state.body_cache[1] = "x";
    state.envelope_map[1] = { "a@b", "d" };
    state.bundles = 2;
    state.bundle_messages = 7;
    state.single_fetches = 3;
    state.bundle_failures = 1;
    state.bundles_off_for_folder = true;
    state.bundles_off_for_run = true;
    state.envelopes_in_bundles = true;
    // UIDs have meaning within one folder only, so sizes, bodies and envelopes kept under them
    // must go before the next folder. The counters feed the summary of the whole run and stay, as
    // does the switch that turned bundles off for the run.
    reset_fetch_state_for_folder(state);
    EXPECT_FALSE(state.sizes_known_up_to || state.bundle_end || state.bundles_off_for_folder);
    EXPECT_TRUE(state.size_map.empty() && state.body_cache.empty() && state.envelope_map.empty());
    EXPECT_EQ(state.bundles, 2u);
    EXPECT_EQ(state.bundle_failures, 1u);
    EXPECT_TRUE(state.bundles_off_for_run && state.envelopes_in_bundles);
}

TEST(FetchSummary, NamesBundlesSingleFetchesAndTheSwitchOff)
{
    FetchState state;
    state.bundle_messages = 120;
    state.bundles = 3;
    EXPECT_EQ(format_fetch_summary(state), "Fetched 120 messages in 3 bundles and 0 one at a time");
    state.single_fetches = 4;
    state.bundles_off_for_run = true;
    EXPECT_EQ(format_fetch_summary(state),
        "Fetched 120 messages in 3 bundles and 4 one at a time (bundles switched off after repeated failures)");
}

TEST(ExcludedFolder, ByPatternOrBySpamJunkTrashWords)
{
    struct Case {
        const char* name;
        std::vector<std::string> patterns;
        bool skip_spam;
        bool expected;
    };
    // Patterns are case-sensitive and may match a part of the name. Empty or blank patterns are
    // ignored, since an empty text is found in every name and would exclude all folders. The
    // built-in words, German ones among them, count only when skip_spam is set.
    const Case cases[] = {
        { "Archive/Old", { "Old" }, false, true },
        { "Archive/Old", { "old" }, false, false },
        { "Spam", {}, false, false },
        { "Spam", {}, true, true },
        { "INBOX/Papierkorb", {}, true, true },
        { "Deleted Items", {}, true, true },
        { "INBOX", { "" }, false, false },
        { "INBOX", { "  " }, false, false },
        { "INBOX", {}, true, false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(is_excluded_folder(test.name, test.patterns, test.skip_spam), test.expected);
    }
}
