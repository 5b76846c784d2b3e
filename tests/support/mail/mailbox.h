#pragma once

// Mailbox content for the test Dovecot (written by mail/mailbox.py).
//
//   qb::test::MailboxSpec spec;
//   spec.folders = { "Entwürfe" };                        // created even when empty
//   spec.messages.push_back({ .folder = "Archive/2023", .date = 1700000000, .size = 5000,
//                             .kind = qb::test::MessageKind::attachment, .flags = { "\\Seen" } });
//   spec.generated = qb::test::GeneratedMessages { .seed = 7, .count = 500 };
//   auto manifest = server.seed("alice", spec);
//   manifest->count_in("INBOX", [](const SeededMessage& m) { return m.size > 100 * 1024; });
//
// Folder names are UTF-8 with "/" between levels; they are stored in modified
// UTF-7 as IMAP lists them. Dates are Unix seconds and give both the Date
// header and the internal date. Sizes are exact RFC822.SIZE values (a size
// smaller than the kind's smallest message gives that smallest message).

#include "util/json.h"
#include "util/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qb::test {

// What a message's MIME structure is; only `attachment` has an attachment.
// `mixed_text` is multipart/mixed with text parts only: a header-based guess
// calls it an attachment, BODYSTRUCTURE does not.
enum class MessageKind { plain, alternative, attachment, signed_, mixed_text };

struct MessageSpec {
    std::string folder = "INBOX";
    std::int64_t date = 0;
    std::size_t size = 0;
    MessageKind kind = MessageKind::plain;
    std::vector<std::string> flags; // \Seen \Flagged \Answered \Draft \Deleted
    std::string subject; // "Test message <n>" when empty
};

// A deterministic random mailbox: the same fields give the same messages.
// Folders default to INBOX, Sent, Archive, Archive/2023, Entwürfe,
// 日本語/報告 and Trash; dates are at 12:00 UTC on days from first_day on.
struct GeneratedMessages {
    std::uint64_t seed = 1;
    std::size_t count = 100;
    std::vector<std::string> folders;
    std::size_t min_size = 1024;
    std::size_t max_size = 2 * 1024 * 1024;
    std::string first_day = "2019-01-01";
    int days = 6 * 365;
};

struct MailboxSpec {
    std::vector<std::string> folders;
    std::vector<MessageSpec> messages;
    std::optional<GeneratedMessages> generated; // added after `messages`
};

struct SeededMessage {
    std::string folder;
    std::uint32_t uid = 0;
    std::int64_t date = 0;
    std::size_t size = 0;
    MessageKind kind = MessageKind::plain;
    bool attachment = false;
    std::vector<std::string> flags;
    std::string subject;
    std::string message_id;
    std::string file;
    bool has_flag(const std::string& flag) const;
};

struct Manifest {
    std::vector<std::string> folders;
    std::vector<SeededMessage> messages;

    std::vector<const SeededMessage*> in_folder(const std::string& folder) const;
    std::size_t count_in(
        const std::string& folder, const std::function<bool(const SeededMessage&)>& keep = nullptr) const;
};

Json mailbox_spec_to_json(const MailboxSpec& spec);
Result<Manifest> read_manifest(const Json& json);

// 00:00 UTC of a day. Seeded dates lie at 12:00 UTC, so a message is on or
// after day D (SINCE, SENTSINCE) exactly when date >= utc_day_start(D),
// whatever the server's time zone.
std::int64_t utc_day_start(int year, int month, int day);

} // namespace qb::test
