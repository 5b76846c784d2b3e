// A cancel from another thread ends blocked socket calls at once, refuses
// sockets watched after it, and never touches a socket no longer watched.
#include "net/cancellation.h"
#include "net/tcp.h"

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <future>

namespace qb::net {
namespace {

struct SocketPair {
    UniqueFd ours;
    UniqueFd peer;
};

SocketPair socket_pair()
{
    int fds[2] = { -1, -1 };
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    return { UniqueFd(fds[0]), UniqueFd(fds[1]) };
}

TEST(Cancellation, EndsABlockedReadAndRefusesLaterSockets)
{
    auto cancellation = Cancellation::create();
    auto pair = socket_pair();
    auto watch = cancellation.watch(pair.ours.get());
    ASSERT_TRUE(watch);
    // The peer never writes: only the cancel can end this read.
    auto reading = std::async(std::launch::async, [&] {
        char byte = 0;
        return ::recv(pair.ours.get(), &byte, 1, 0);
    });
    cancellation.cancel();
    EXPECT_EQ(reading.get(), 0) << "the read ends as at the end of the stream";
    EXPECT_TRUE(cancellation.cancelled());

    auto later = socket_pair();
    EXPECT_FALSE(cancellation.watch(later.ours.get()));
    auto refused = tcp_connect("127.0.0.1", 9, std::chrono::seconds(5), cancellation);
    EXPECT_FALSE(refused.ok());
}

TEST(Cancellation, LeavesASocketAloneOnceItsWatchIsGone)
{
    auto cancellation = Cancellation::create();
    auto pair = socket_pair();
    cancellation.watch(pair.ours.get()).reset();
    cancellation.cancel();
    ASSERT_EQ(::send(pair.peer.get(), "x", 1, MSG_NOSIGNAL), 1);
    char byte = 0;
    EXPECT_EQ(::recv(pair.ours.get(), &byte, 1, 0), 1) << "the socket still works";

    // Never cancelled: watching is free and changes nothing.
    Cancellation none;
    EXPECT_TRUE(none.watch(pair.ours.get()));
    none.cancel();
    EXPECT_FALSE(none.cancelled());
}

} // namespace
} // namespace qb::net
