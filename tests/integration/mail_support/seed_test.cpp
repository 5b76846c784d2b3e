/*
 * Checks that seeding a mailbox puts on the server just what the returned manifest says. The tests
 * seed from a hand-written list or from a numbered generator, then ask the server through the
 * Python probe and compare UIDs, sizes, flags and search counts with the manifest. Folder names
 * pass through wire_names() first, because the probe needs the encoded form while the manifest
 * uses UTF-8.
 */
#include "probe.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <tuple>

using namespace qb;

namespace {

// One message as the server reports it; `flags` is the raw text between the parentheses.
struct Fetched {
    std::uint32_t uid;
    std::size_t size;
    std::string flags;
};

std::vector<Fetched> fetch_sizes(const test::Dovecot& server, const std::string& user, const std::string& folder)
{
    // `UID 3 RFC822.SIZE 4097 FLAGS (\Seen)` gives 3, 4097 and `\Seen`. The pattern depends on the
    // items coming back in the order in which they are requested below.
    static const std::regex fields(R"re(UID (\d+) RFC822\.SIZE (\d+) FLAGS \(([^)]*)\))re");
    std::vector<Fetched> fetched;
    Json answer = test::probe_as(server, user, { "fetch", "--folder", folder, "--items", "(UID RFC822.SIZE FLAGS)" });
    // A failed probe has no `lines` and gives an empty result, which the caller's size check
    // reports.
    for (const auto& entry : answer.value("lines", Json::array())) {
        std::smatch match;
        std::string text = entry.get<std::string>();
        if (std::regex_search(text, match, fields))
            fetched.push_back(
                { static_cast<std::uint32_t>(std::stoul(match[1].str())), std::stoul(match[2].str()), match[3].str() });
    }
    return fetched;
}

TEST(SeededMailbox, MessagesArriveAsTheManifestSays)
{
    // A server of its own, so the mailbox starts without mail from other tests.
    auto started = test::Dovecot::start();
    ASSERT_TRUE(started.ok()) << started.error().message;
    const auto day = test::utc_day_start(2024, 3, 1) + 12 * 3600;
    test::MailboxSpec spec;
    // No message goes into this folder, so it exists only if seeding creates listed folders too.
    spec.folders = { "Empty/Nested" };
    // The three messages for Entwürfe are not next to each other, so their UIDs must follow the
    // order within the folder. The size of 1 is too small for any message and tests the lower
    // limit.
    spec.messages = {
        { .folder = "Entwürfe", .date = day, .size = 3000, .kind = test::MessageKind::plain, .flags = { "\\Seen" } },
        { .folder = "Entwürfe", .date = day, .size = 1, .kind = test::MessageKind::signed_ },
        { .folder = "日本語/報告",
            .date = day,
            .size = 200'000,
            .kind = test::MessageKind::attachment,
            .flags = { "\\Flagged", "\\Answered" } },
        { .folder = "INBOX", .date = day, .size = 4097, .kind = test::MessageKind::alternative },
        { .folder = "Entwürfe", .date = day, .size = 2'000'001, .kind = test::MessageKind::mixed_text },
    };
    auto manifest = started->seed("alice", spec);
    ASSERT_TRUE(manifest.ok()) << manifest.error().message;
    // The manifest keeps the order of the list, which is what lets the checks below address
    // messages by index.
    ASSERT_EQ(manifest->messages.size(), spec.messages.size());
    EXPECT_EQ(manifest->messages[0].size, 3000u);
    EXPECT_GT(manifest->messages[1].size, 1u) << "a size below the smallest message gives the smallest";
    EXPECT_EQ(manifest->messages[4].size, 2'000'001u);
    EXPECT_TRUE(manifest->messages[2].attachment);
    EXPECT_FALSE(manifest->messages[4].attachment);

    auto names = test::wire_names(*started, "alice");
    // Modified UTF-7 writes ü (U+00FC) as &APw-. A slash stays outside the encoded parts, as the
    // next name shows.
    EXPECT_EQ(names["Entwürfe"], "Entw&APw-rfe");
    EXPECT_EQ(names["日本語/報告"], "&ZeVnLIqe-/&WDFUSg-");
    EXPECT_EQ(names.count("Empty/Nested"), 1u);
    for (const auto& folder : manifest->folders) {
        auto expected = manifest->in_folder(folder);
        auto fetched = fetch_sizes(*started, "alice", names[folder]);
        ASSERT_EQ(fetched.size(), expected.size()) << folder;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(fetched[i].uid, expected[i]->uid) << folder;
            EXPECT_EQ(fetched[i].size, expected[i]->size) << folder;
            // Searched for as part of the text, since the order of flags is free and the server
            // may add its own, such as \Recent.
            for (const auto& flag : expected[i]->flags)
                EXPECT_NE(fetched[i].flags.find(flag), std::string::npos) << folder << " " << flag;
        }
    }
}

TEST(SeededMailbox, GeneratedCountsMatchWhatTheServerFinds)
{
    auto* server = test::shared_dovecot();
    ASSERT_NE(server, nullptr);
    test::MailboxSpec spec;
    spec.generated = test::GeneratedMessages { .seed = 11, .count = 240, .max_size = 300 * 1024 };
    // The exact counts below, ALL above all, hold only if bob's mailbox contains this seed and
    // nothing else.
    auto manifest = server->seed("bob", spec);
    ASSERT_TRUE(manifest.ok()) << manifest.error().message;

    using Keep = std::function<bool(const test::SeededMessage&)>;
    const auto since = test::utc_day_start(2022, 1, 1);
    const auto before = test::utc_day_start(2020, 6, 15);
    // Each search is paired with the same condition on the manifest; a null function keeps every
    // message. SINCE looks at the arrival date and SENTSINCE at the Date header, so one condition
    // for both also checks that seeding sets the two alike. SINCE includes the named day and
    // BEFORE excludes it, hence `>=` and `<`. The last search also finds mixed_text messages,
    // which are multipart/mixed without an attachment.
    const std::vector<std::pair<std::string, Keep>> filters {
        { "ALL", nullptr },
        { "SENTSINCE 1-Jan-2022", [&](const auto& m) { return m.date >= since; } },
        { "SINCE 1-Jan-2022", [&](const auto& m) { return m.date >= since; } },
        { "SENTBEFORE 15-Jun-2020", [&](const auto& m) { return m.date < before; } },
        { "LARGER 102400", [](const auto& m) { return m.size > 102400; } },
        { "SMALLER 4096", [](const auto& m) { return m.size < 4096; } },
        { "SEEN", [](const auto& m) { return m.has_flag("\\Seen"); } },
        { "OR HEADER Content-Disposition attachment HEADER Content-Type multipart/mixed",
            [](const auto& m) { return m.attachment || m.kind == test::MessageKind::mixed_text; } },
    };
    auto names = test::wire_names(*server, "bob");
    std::size_t with_attachment = 0;
    for (const auto& folder : manifest->folders) {
        std::vector<std::string> arguments { "search", "--folder", names[folder] };
        // All searches go into one probe call, and `uids` answers them in this order, so index i
        // means the same search in both lists.
        for (const auto& [criteria, keep] : filters)
            arguments.insert(arguments.end(), { "--criteria", criteria });
        Json answer = test::probe_as(*server, "bob", arguments);
        ASSERT_TRUE(answer.contains("uids")) << folder << ": " << answer.dump();
        for (std::size_t i = 0; i < filters.size(); ++i)
            EXPECT_EQ(answer["uids"][i].size(), manifest->count_in(folder, filters[i].second))
                << folder << ": " << filters[i].first;
        with_attachment += manifest->count_in(folder, [](const auto& m) { return m.attachment; });
    }
    // Some messages must have an attachment and some must not, or the attachment search would
    // prove nothing.
    EXPECT_GT(with_attachment, 0u);
    EXPECT_LT(with_attachment, manifest->messages.size());
}

TEST(SeededMailbox, GeneratorIsDeterministic)
{
    auto* server = test::shared_dovecot();
    ASSERT_NE(server, nullptr);
    test::MailboxSpec spec;
    spec.generated = test::GeneratedMessages { .seed = 5, .count = 40, .max_size = 64 * 1024 };
    // The same seed goes to two users, so equal results cannot come from one mailbox being read
    // twice.
    auto first = server->seed("alice", spec);
    auto second = server->seed("bob", spec);
    ASSERT_TRUE(first.ok() && second.ok());
    ASSERT_EQ(first->messages.size(), second->messages.size());
    for (std::size_t i = 0; i < first->messages.size(); ++i) {
        const auto& a = first->messages[i];
        const auto& b = second->messages[i];
        // Compared as one tuple, UID and date included; std::tie only refers to the fields and
        // copies none.
        EXPECT_EQ(std::tie(a.folder, a.uid, a.date, a.size, a.flags, a.subject),
            std::tie(b.folder, b.uid, b.date, b.size, b.flags, b.subject));
    }
}

TEST(SeededMailbox, RefusesFolderNamesMaildirCannotHold)
{
    auto* server = test::shared_dovecot();
    ASSERT_NE(server, nullptr);
    // Maildir++ uses the dot to separate folder levels, so a dot within a name would read as a
    // subfolder. The other two contain an empty level or no name at all.
    for (const char* folder : { "dotted.name", "a//b", "" }) {
        test::MailboxSpec spec;
        spec.messages = { { .folder = folder, .date = 0 } };
        EXPECT_FALSE(server->seed("alice", spec).ok()) << folder;
    }
    // An empty spec has nothing to refuse, so this failure comes from the unknown user.
    EXPECT_FALSE(server->seed("nobody", {}).ok());
}

} // namespace
