/*
 * Turns a raw request on the command channel into a typed one, checking method, token, path
 * prefix, name and body in that order. The token comes before the path and body, so a request
 * without it is refused before any parsing. JSON bodies go through a parser callback that also
 * collects repeated member names; other bodies pass on as bytes with the headers.
 */
#include "framework/ipc_request.h"

#include "util/percent.h"

#include <openssl/crypto.h>

#include <set>
#include <vector>

namespace qb::framework {

namespace {

// The body with the repeated members noted per top-level argument (RFC 8259
// leaves repeated names undefined; a command must not act on a guess).
Result<Json> parse_arguments(std::string_view text, std::map<std::string, std::string>& repeated)
{
    // One set per object still open, innermost last, so the same name in nested or sibling objects
    // does not count as repeated.
    std::vector<std::set<std::string>> keys_per_object;
    std::string argument; // the top-level key being read
    auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
            keys_per_object.emplace_back();
            break;
        case Json::parse_event_t::object_end:
            keys_per_object.pop_back();
            break;
        case Json::parse_event_t::key: {
            auto key = parsed.get<std::string>();
            // Keys of the outermost object arrive at depth 1; deeper keys are booked under the
            // last of these.
            if (depth == 1)
                argument = key;
            // {"a":{"x":1,"x":2},"b":1,"b":2} gives a -> x and b -> b. try_emplace keeps the first
            // repeated name of an argument.
            if (!keys_per_object.back().insert(key).second)
                repeated.try_emplace(argument, key);
            break;
        }
        default:
            break;
        }
        // Returning false would make the parser discard the value.
        return true;
    };
    try {
        return Json::parse(text, depth_limited(callback));
    } catch (const Json::exception& error) {
        return Error(error.what());
    }
}

Result<CommandBody> parse_body(IpcTransport& transport, std::map<std::string, std::string>& repeated)
{
    auto type = transport.headers.find("content-type");
    bool is_json = type != transport.headers.end() && type->second.starts_with("application/json");
    if (!is_json)
        return CommandBody(RawBody { std::move(transport.body), transport.headers });

    std::string_view text(reinterpret_cast<const char*>(transport.body.data()), transport.body.size());
    // Empty text is not valid JSON, so a call without arguments is given an empty object before
    // the parser sees it.
    if (text.empty())
        return CommandBody(Json::object());
    auto arguments = parse_arguments(text, repeated);
    if (!arguments.ok())
        return Error("invalid request body: " + arguments.error().message);
    if (!arguments->is_object())
        return Error("invalid request body: the arguments must be a JSON object");
    return CommandBody(std::move(arguments.value()));
}

} // namespace

bool ipc_token_matches(const std::map<std::string, std::string>& headers, std::string_view expected)
{
    auto found = headers.find(std::string(ipc_token_header));
    // The sizes must agree first, since CRYPTO_memcmp reads the same number of bytes from both
    // sides. Refusing an empty `expected` keeps an empty header from matching it.
    if (found == headers.end() || expected.empty() || found->second.size() != expected.size())
        return false;
    return CRYPTO_memcmp(found->second.data(), expected.data(), expected.size()) == 0;
}

bool is_ipc_path(std::string_view path)
{
    return path.starts_with(ipc_command_prefix) || path.starts_with(ipc_plugin_prefix);
}

Result<IpcRequest> parse_ipc_request(IpcTransport transport, std::string_view expected_token)
{
    if (transport.method != "POST")
        return Error("request refused: the command channel takes POST only");
    if (!ipc_token_matches(transport.headers, expected_token))
        return Error("request refused: not sent by this window's bridge");

    IpcRequest request;
    // A view into `transport.path`, so the path must stay unchanged until the name is decoded.
    std::string_view encoded;
    if (transport.path.starts_with(ipc_command_prefix)) {
        request.target = IpcRequest::Target::command;
        encoded = std::string_view(transport.path).substr(ipc_command_prefix.size());
    } else if (transport.path.starts_with(ipc_plugin_prefix)) {
        request.target = IpcRequest::Target::plugin;
        encoded = std::string_view(transport.path).substr(ipc_plugin_prefix.size());
    } else {
        return Error("request refused: not a command path");
    }
    // "/__ipc/path_exists" gives "path_exists"; a bare "/__ipc/" leaves an empty name and is
    // refused.
    auto name = percent_decode_utf8(encoded);
    if (!name || name->empty())
        return Error("request refused: invalid command name");
    request.name = std::move(*name);
    request.body = QB_TRY(parse_body(transport, request.repeated));
    return request;
}

} // namespace qb::framework
