/*
 * Feeds URLs to the navigation rules and checks both the verdict and what would leave the
 * application. The first test splits each URL once and asks two separate functions, one for the
 * decision and one for the string meant for the opener. The second calls the policies, which act
 * on the verdict, and reads what reached a FakeOpener once the blocking pool is idle.
 */
#include "app/navigation.h"

#include "runtime/thread_pool.h"
#include "support/environment.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qb::app;

namespace {

struct Case {
    const char* url;
    NavigationDecision decision;
    const char* opener_target; // nullptr: nothing is opened
};

} // namespace

TEST(Navigation, DecidesEachUrlAndWhatTheOpenerReceives)
{
    using enum NavigationDecision;
    const Case cases[] = {
        { "qbapp://localhost/index.html", allow, nullptr },
        { "qbapp://localhost:8080/index.html", deny, nullptr },
        { "qbapp://elsewhere/index.html", deny, nullptr },
        { "about:blank", allow, nullptr },
        { "blob:qbapp://localhost/0c1e-77", allow, nullptr },
        { "https://example.org/a?b=c#d", open_externally, "https://example.org/a?b=c#d" },
        { "http://localhost:8080/", open_externally, "http://localhost:8080/" },
        { "file:///etc/passwd", deny, nullptr },
        { "data:text/html,<b>x</b>", deny, nullptr },
        { "javascript:alert(1)", deny, nullptr },
        { "mailto:a@example.org?subject=Hi%20there&attach=/etc/passwd&BODY=x&to=evil@example.org", open_externally,
            "mailto:a@example.org?subject=Hi%20there&BODY=x" },
        { "mailto:a@example.org?attach=x&to=b@example.org", open_externally, "mailto:a@example.org" },
        { "mailto:a@example.org?%ZZsubject=x&%73ubject=y&cc=c@example.org&&bcc", open_externally,
            "mailto:a@example.org?%73ubject=y&cc=c@example.org&bcc" },
    };
    // The mailto rows pin the query filter: attach and to are dropped, BODY and %73ubject (an
    // escaped subject) stay as written, a name with the broken escape %ZZ goes, and the empty part
    // between && vanishes. If no field survives, the question mark goes too.
    for (const auto& c : cases) {
        auto url = split_url(c.url);
        EXPECT_EQ(classify_navigation(url), c.decision) << c.url;
        auto target = external_link_target(url);
        if (c.opener_target)
            EXPECT_EQ(target, c.opener_target) << c.url;
        else
            EXPECT_FALSE(target) << c.url;
    }
}

TEST(Navigation, ExternalLinksGoToTheOpenerAndNeverNavigate)
{
    qb::test::FakeOpener opener;
    EXPECT_FALSE(navigation_policy(split_url("https://example.org/")));
    EXPECT_TRUE(navigation_policy(split_url("qbapp://localhost/index.html")));
    EXPECT_FALSE(navigation_policy(split_url("file:///tmp/x")));
    new_window_policy(split_url("https://example.net/new"));
    new_window_policy(split_url("qbapp://localhost/index.html"));
    // The opener calls run on the blocking pool, so reading the record earlier could miss one.
    // Their order is not fixed either, hence the sort.
    qb::runtime::blocking().wait_idle();
    auto calls = opener.calls();
    std::ranges::sort(calls);
    EXPECT_EQ(calls, (std::vector<std::string> { "https://example.net/new", "https://example.org/" }));
}
