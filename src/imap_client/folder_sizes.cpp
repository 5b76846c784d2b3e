#include "imap_client/folder_sizes.h"

#include "imap_client/ascii_text.h"
#include "imap_client/mailbox_search.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace qb::imap_client {

namespace {

bool is_refusal(const ImapError& error)
{
    return error.kind == ImapErrorKind::no || error.kind == ImapErrorKind::bad;
}

} // namespace

std::optional<std::uint64_t> rfc822_size_of(const Response& response)
{
    if (!response.word_at(1, "FETCH") || response.values.size() != 3)
        return std::nullopt;
    const auto& items = response.values[2].items;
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

Result<FolderSizeStats> folder_size_stats(ImapSession& session, std::string_view folder)
{
    auto status = examine_mailbox(session, folder);
    if (!status) {
        if (is_refusal(status.error()))
            return FolderSizeStats { 0, 0, false };
        return imap_failure(status.error(), fmt::format("EXAMINE {}", folder), ErrorScope::folder);
    }
    std::uint32_t messages = status->exists;
    SizeSum read;
    for (std::uint64_t start = 1; start <= messages; start += size_request_messages) {
        // A range past EXISTS is refused by some servers (Dovecot answers BAD).
        std::uint64_t end = std::min<std::uint64_t>(start + size_request_messages - 1, messages);
        std::string command = fmt::format("FETCH {}:{} (RFC822.SIZE)", start, end);
        auto chunk = fetch_size_sum(session, command);
        if (!chunk) {
            if (is_refusal(chunk.error()))
                break;
            return imap_failure(chunk.error(), command, ErrorScope::folder);
        }
        read.sum += chunk->sum;
        read.count += chunk->count;
    }
    if (read.count >= messages)
        return FolderSizeStats { read.sum, messages, true };
    std::uint64_t each = read.count > 0 ? read.sum / read.count : assumed_message_size;
    return FolderSizeStats { read.sum + (messages - read.count) * each, messages, false };
}

} // namespace qb::imap_client
