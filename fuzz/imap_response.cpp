// A server's answers as the IMAP client reads them: framing with its limits,
// the one response parser, and the readers of LIST and FETCH responses
// (envelopes, sizes and body structures included). Small limits let the
// fuzzer reach them; a parse error that does not say where aborts.
#include "imap_client/folders.h"
#include "imap_client/memory_stream.h"
#include "imap_client/response_parser.h"
#include "imap_client/response_reader.h"
#include "imap_client/uid_fetch.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

using namespace qb::imap_client;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MemoryStream stream(std::string_view(reinterpret_cast<const char*>(data), size), 7);
    ResponseLimits limits;
    limits.line_octets = 4096;
    limits.nesting_depth = 64;
    limits.held_literal_octets = 64 * 1024;
    ResponseReader reader(stream, limits);
    std::vector<Response> lists;
    // Every parse error says where, inside the bytes read.
    auto check = [&](const ImapError& error) {
        if (error.kind == ImapErrorKind::parse && (!error.where || error.where->offset > size))
            std::abort();
    };
    for (int count = 0; count < 256; ++count) {
        auto response = read_response(reader);
        if (!response.ok()) {
            check(response.error());
            break;
        }
        if (response->word_at(0, "LIST")) {
            lists.push_back(*response);
        } else if (response->values.size() > 1 && response->word_at(1, "FETCH")) {
            if (auto record = read_fetch_record(std::move(*response)); !record.ok())
                check(record.error());
        }
    }
    if (auto folders = parse_list_responses(lists); !folders.ok())
        check(folders.error());
    return 0;
}
