/*
 * The tests push values through a bounded channel and check its two promises: a full channel makes
 * senders wait, and closing it loses nothing already queued. After the close, receive hands out
 * what is left and then returns an empty value, and send reports failure.
 */
#include "runtime/channel.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace qb;

TEST(Channel, HoldsProducersBackWhenFullAndLosesNothing)
{
    runtime::Channel<int> channel(4);
    constexpr int per_producer = 1000;
    std::vector<std::jthread> producers;
    for (int p = 0; p < 3; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < per_producer; ++i)
                channel.send(p * per_producer + i);
        });
    }
    // Producer p sends p * 1000 + i, so the values 0 to 2999 are each sent once and serve as
    // indexes here.
    std::vector<bool> seen(3 * per_producer);
    for (int received = 0; received < 3 * per_producer; ++received) {
        EXPECT_LE(channel.size(), 4u);
        auto value = channel.receive();
        ASSERT_TRUE(value);
        EXPECT_FALSE(seen[*value]);
        seen[*value] = true;
    }
    // Destroying the jthreads joins them, so no producer is still inside send when the channel
    // closes.
    producers.clear();
    channel.close();
    EXPECT_FALSE(channel.receive());
    EXPECT_FALSE(channel.send(1));
}

TEST(Channel, CloseStillDeliversWhatWasQueued)
{
    runtime::Channel<std::string> channel(8);
    channel.send("last words");
    channel.close();
    EXPECT_EQ(channel.receive(), "last words");
    EXPECT_FALSE(channel.receive());
    EXPECT_TRUE(channel.closed());
}
