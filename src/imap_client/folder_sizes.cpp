/*
 * Adds up message sizes per folder from RFC822.SIZE, sending commands ahead of the answers. For
 * each folder it finishes the EXAMINE sent earlier, sends the size requests together with the next
 * folder's EXAMINE, then reads the sizes; `examine_tag` carries the pending EXAMINE from one
 * folder to the next. Answers are finished in the order the commands were sent. NO and BAD lower
 * the result to an estimate or zeros in the folder functions, while other errors end the whole
 * run.
 */
#include "imap_client/folder_sizes.h"

#include "imap_client/ascii_text.h"
#include "imap_client/mailbox_search.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace qb::imap_client {

namespace {

// NO and BAD complete a command and leave the session usable, so the folder functions carry on
// after them.
bool is_refusal(const ImapError& error)
{
    return error.kind == ImapErrorKind::no || error.kind == ImapErrorKind::bad;
}

} // namespace

std::optional<std::uint64_t> rfc822_size_of(const Response& response)
{
    // The values are the message number, the word FETCH and one list of items.
    if (!response.word_at(1, "FETCH") || response.values.size() != 3)
        return std::nullopt;
    const auto& items = response.values[2].items;
    // Names and values alternate: in "(UID 7 RFC822.SIZE 1200)" index 0 is skipped and index 2
    // matches, with 1200 behind it. Testing index + 1 covers an empty list and a name without a
    // value.
    for (std::size_t index = 0; index + 1 < items.size(); index += 2) {
        if (!items[index].is_atom("RFC822.SIZE") || items[index + 1].kind != ImapValue::Kind::atom)
            continue;
        if (auto size = read_number<std::uint64_t>(items[index + 1].text))
            return size;
    }
    return std::nullopt;
}

Result<SizeSum, ImapError> fetch_size_sum(ImapSession& session, std::string_view command)
{
    SizeSum total;
    auto add = [&](Response&& response) -> Result<void, ImapError> {
        if (auto size = rfc822_size_of(response)) {
            total.sum += *size;
            ++total.count;
        }
        return {};
    };
    QB_TRY(session.run(command, add, nullptr, ImapSession::UnreadableResponse::skip));
    return total;
}

namespace {

// "FETCH a:b (RFC822.SIZE)" by sequence number over a folder of `messages`;
// a range past EXISTS is refused by some servers (Dovecot answers BAD).
std::vector<std::string> size_requests(std::uint32_t messages)
{
    std::vector<std::string> requests;
    // Counted in 64 bits, because a 32-bit start could wrap near the top of the range and never
    // pass `messages`. A folder of 12,000 gives 1:5000, 5001:10000 and 10001:12000; an empty one
    // gives no request.
    for (std::uint64_t start = 1; start <= messages; start += size_request_messages) {
        std::uint64_t end = std::min<std::uint64_t>(start + size_request_messages - 1, messages);
        requests.push_back(fmt::format("FETCH {}:{} (RFC822.SIZE)", start, end));
    }
    return requests;
}

FolderSizeStats stats_from(const SizeSum& read, std::uint32_t messages)
{
    // An empty folder is exact with 0 bytes. The test is >= because extra FETCH answers can push
    // the count past `messages`, and the unsigned subtraction below would then wrap.
    if (read.count >= messages)
        return FolderSizeStats { read.sum, messages, true };
    // Unread messages are taken at the average of the read ones: 5,000 sizes totalling 10,000,000
    // in a folder of 12,000 give 2,000 each, so 10,000,000 + 7,000 * 2,000 = 24,000,000.
    std::uint64_t each = read.count > 0 ? read.sum / read.count : assumed_message_size;
    return FolderSizeStats { read.sum + (messages - read.count) * each, messages, false };
}

// The EXAMINE of a folder, ready to send.
struct Examine {
    // A view of the caller's folder name, which must outlive this object.
    std::string_view folder;
    std::string command;
};

// One folder of folder_sizes: its EXAMINE was sent before (tag
// `examine_tag`); its size requests go out with the next folder's EXAMINE,
// when there is one, whose tag then replaces `examine_tag`.
class PipelinedFolder {
public:
    PipelinedFolder(ImapSession& session, std::string_view folder)
        : m_session(session)
        , m_folder(folder)
    {
    }

    Result<FolderSizeStats> read(std::string& examine_tag, const Examine* next)
    {
        MailboxStatus status;
        auto examined = m_session.finish(examine_tag, mailbox_status_reader(status));
        // Stays empty after a refused EXAMINE, so no FETCH is sent without an open folder, yet the
        // next EXAMINE still goes out below.
        std::vector<std::string> requests;
        if (examined)
            requests = size_requests(status.exists);
        else if (!is_refusal(examined.error()))
            return imap_failure(examined.error(), fmt::format("EXAMINE {}", m_folder), ErrorScope::folder);
        // A copy, so that `requests` holds the size requests alone and lines up index by index
        // with the first tags.
        auto outgoing = requests;
        if (next)
            outgoing.push_back(next->command);
        auto tags = m_session.send(outgoing);
        if (!tags) {
            auto context = requests.empty() ? fmt::format("EXAMINE {}", next->folder) : requests.front();
            return imap_failure(tags.error(), context, ErrorScope::folder);
        }
        // The EXAMINE was sent last, so its tag is the last one. It is handed over before the
        // return for a refused folder, or the next read would wait on a tag already finished.
        if (next)
            examine_tag = tags->back();
        if (!examined)
            return FolderSizeStats { 0, 0, false };
        // `tags` may hold one entry more than `requests`; that one belongs to the next folder and
        // is left unread here.
        return stats_from(QB_TRY(read_sizes(requests, *tags)), status.exists);
    }

private:
    // The answers of the size requests, in order. Sizes stop counting at the
    // first refused request, as if the later ones had not been sent; their
    // answers are still read, so the session stays in step.
    Result<SizeSum> read_sizes(const std::vector<std::string>& requests, const std::vector<std::string>& tags)
    {
        SizeSum read;
        bool refused = false;
        for (std::size_t index = 0; index < requests.size(); ++index) {
            auto add = [&](Response&& response) -> Result<void, ImapError> {
                if (auto size = rfc822_size_of(response); size && !refused) {
                    read.sum += *size;
                    ++read.count;
                }
                return {};
            };
            // Sizes can arrive before the NO that ends their request. If 5,000 were counted and
            // the second request yields 300 more and is then refused, the sum goes back to the
            // first 5,000.
            SizeSum before = read;
            auto answered = m_session.finish(tags[index], add, nullptr, ImapSession::UnreadableResponse::skip);
            if (answered)
                continue;
            if (!is_refusal(answered.error()))
                return imap_failure(answered.error(), requests[index], ErrorScope::folder);
            // A refused request counts none of its sizes.
            if (!refused)
                read = before;
            refused = true;
        }
        return read;
    }

    ImapSession& m_session;
    std::string_view m_folder;
};

} // namespace

Result<FolderSizeStats> folder_size_stats(ImapSession& session, std::string_view folder)
{
    std::string name(folder);
    // On success there is one result per folder, so front() exists.
    auto sizes = QB_TRY(folder_sizes(session, std::span(&name, 1)));
    return sizes.front();
}

Result<std::vector<FolderSizeStats>> folder_sizes(ImapSession& session, std::span<const std::string> folders)
{
    std::vector<Examine> examines;
    for (const auto& folder : folders) {
        // All commands are built before the first is sent, so a name that cannot be encoded fails
        // the call with nothing on the wire.
        auto command = examine_command(folder);
        if (!command)
            return imap_failure(command.error(), fmt::format("EXAMINE {}", folder), ErrorScope::folder);
        examines.push_back({ folder, std::move(command).value() });
    }
    std::vector<FolderSizeStats> all;
    if (folders.empty())
        return all;
    // Only the first EXAMINE travels alone; the others ride with the size requests of the folder
    // before.
    auto first = session.send(std::span(&examines.front().command, 1));
    if (!first)
        return imap_failure(first.error(), fmt::format("EXAMINE {}", folders.front()), ErrorScope::folder);
    std::string examine_tag = first->front();
    for (std::size_t index = 0; index < folders.size(); ++index) {
        // `examines` no longer grows at this point, so the pointer into it stays valid.
        const Examine* next = index + 1 < examines.size() ? &examines[index + 1] : nullptr;
        all.push_back(QB_TRY(PipelinedFolder(session, folders[index]).read(examine_tag, next)));
    }
    return all;
}

} // namespace qb::imap_client
