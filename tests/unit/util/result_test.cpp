/*
 * Checks that with_context puts the new text before the message, parted by a colon and a space,
 * and carries cause, errno and scope over, so callers can still branch on them.
 */
#include "util/result.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace qb {
namespace {

TEST(Error, ContextKeepsWhatCallersDecideBy)
{
    Error full("DISK_FULL:/e|0", ErrorCause::storage_full);
    full.sys_errno = ENOSPC;
    full.scope = ErrorScope::folder;
    auto widened = full.with_context("Saving UID 7");
    EXPECT_EQ(widened.message, "Saving UID 7: DISK_FULL:/e|0");
    EXPECT_EQ(widened.cause, ErrorCause::storage_full);
    EXPECT_EQ(widened.sys_errno, ENOSPC);
    EXPECT_EQ(widened.scope, ErrorScope::folder);
    EXPECT_EQ(Error("plain").cause, ErrorCause::unspecified);
}

} // namespace
} // namespace qb
