// A page's request on the command channel: path, headers and body as the web
// view hands them over. The input is split at the first two NUL bytes into
// path, one "name: value" header line block and the body.
#include "framework/ipc_request.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto take = [&input] {
        auto end = input.find('\0');
        std::string_view part = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        return part;
    };
    qb::framework::IpcTransport transport;
    transport.method = "POST";
    transport.path = take();
    std::string_view headers = take();
    while (!headers.empty()) {
        auto end = headers.find('\n');
        std::string_view line = headers.substr(0, end);
        headers.remove_prefix(end == std::string_view::npos ? headers.size() : end + 1);
        auto colon = line.find(':');
        if (colon != std::string_view::npos)
            transport.headers[std::string(line.substr(0, colon))] = std::string(line.substr(colon + 1));
    }
    transport.headers["x-qb-token"] = "token";
    transport.body.assign(input.begin(), input.end());
    (void)qb::framework::parse_ipc_request(transport, "token");
    return 0;
}
