#pragma once

#include "imap_client/memory_stream.h"
#include "imap_client/response_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace qb::imap_client::testing {

// Every response of `wire`, parsed, up to its end; a test failure when one
// is refused.
inline std::vector<Response> wire_responses(std::string_view wire)
{
    MemoryStream stream(wire);
    ResponseReader reader(stream);
    std::vector<Response> responses;
    while (true) {
        auto response = read_response(reader);
        if (!response) {
            if (response.error().kind != ImapErrorKind::connection_lost)
                ADD_FAILURE() << response.error().message;
            return responses;
        }
        responses.push_back(std::move(response).value());
    }
}

} // namespace qb::imap_client::testing
