#include "imap_client/folder_sizes.h"

#include "imap_client/ascii_text.h"
#include "imap_client/mailbox_search.h"
#include "util/utf8.h"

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

SizeSum parse_rfc822_size(std::string_view answer)
{
    constexpr std::string_view keyword = "RFC822.SIZE ";
    std::string text = ascii_upper(utf8::to_valid_lossy(answer));
    SizeSum total;
    std::size_t position = 0;
    while ((position = text.find(keyword, position)) != std::string::npos) {
        position += keyword.size();
        std::size_t end = position;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        std::uint64_t size = 0;
        auto [last, status] = std::from_chars(text.data() + position, text.data() + end, size);
        if (end > position && status == std::errc()) {
            total.sum += size;
            ++total.count;
        }
        position = end;
    }
    return total;
}

Result<FolderSizeStats> folder_size_stats(ImapSession& session, std::string_view folder)
{
    auto status = examine_mailbox(session, folder);
    if (!status) {
        if (is_refusal(status.error()))
            return FolderSizeStats { 0, 0, false };
        return Error(imap_error_text(status.error(), fmt::format("EXAMINE {}", folder)));
    }
    std::uint32_t messages = status->exists;
    SizeSum read;
    for (std::uint64_t start = 1; start <= messages; start += size_request_messages) {
        // A range past EXISTS is refused by some servers (Dovecot answers BAD).
        std::uint64_t end = std::min<std::uint64_t>(start + size_request_messages - 1, messages);
        std::string command = fmt::format("FETCH {}:{} (RFC822.SIZE)", start, end);
        auto answer = session_run_command(session, command);
        if (!answer) {
            if (is_refusal(answer.error()))
                break;
            return Error(imap_error_text(answer.error(), command));
        }
        SizeSum chunk = parse_rfc822_size(*answer);
        read.sum += chunk.sum;
        read.count += chunk.count;
    }
    if (read.count >= messages)
        return FolderSizeStats { read.sum, messages, true };
    std::uint64_t each = read.count > 0 ? read.sum / read.count : assumed_message_size;
    return FolderSizeStats { read.sum + (messages - read.count) * each, messages, false };
}

} // namespace qb::imap_client
