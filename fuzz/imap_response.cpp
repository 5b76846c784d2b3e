// A server's answers as the IMAP client reads them: framing with its limits,
// the one response parser, and the readers of LIST and FETCH responses
// (envelopes, sizes and body structures included). Small limits let the
// fuzzer reach them.
#include "imap_client/folders.h"
#include "imap_client/memory_stream.h"
#include "imap_client/response_parser.h"
#include "imap_client/response_reader.h"
#include "imap_client/uid_fetch.h"

#include <cstddef>
#include <cstdint>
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
    for (int count = 0; count < 256; ++count) {
        auto response = read_response(reader);
        if (!response.ok())
            break;
        if (response->word_at(0, "LIST"))
            lists.push_back(*response);
        else if (response->values.size() > 1 && response->word_at(1, "FETCH"))
            (void)read_fetch_record(std::move(*response));
    }
    (void)parse_list_responses(lists);
    return 0;
}
