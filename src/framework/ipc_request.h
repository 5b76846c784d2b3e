#pragma once

#include "framework/types.h"
#include "util/result.h"

#include <map>
#include <string>
#include <string_view>

namespace qb::framework {

// A page's request on the command channel as the web view delivers it.
struct IpcTransport {
    std::string method;
    std::string path; // URI path, e.g. "/__ipc/path_exists"
    std::map<std::string, std::string> headers; // names lower-cased
    Bytes body;
};

struct IpcRequest {
    enum class Target { command, plugin };
    Target target = Target::command;
    std::string name; // command name, or "<plugin>|<operation>"
    CommandBody body;
    // Members given twice in a JSON body: for each top-level argument, the
    // first repeated member found in it (the argument's own key when the
    // argument itself is repeated). The body keeps the last value of each.
    std::map<std::string, std::string> repeated;
};

inline constexpr std::string_view ipc_command_prefix = "/__ipc/";
inline constexpr std::string_view ipc_plugin_prefix = "/__plugin/";
inline constexpr std::string_view ipc_token_header = "x-qb-token";

// True for paths of the command channel (as opposed to page resources).
bool is_ipc_path(std::string_view path);

// True when the headers carry `expected` (non-empty) as the bridge token;
// compared in constant time.
bool ipc_token_matches(const std::map<std::string, std::string>& headers, std::string_view expected);

// Checks that the request comes from our bridge (POST with the window's
// secret token) and turns it into a typed request. The error text names what
// is wrong; the caller answers it as a refusal. A raw body is moved, not copied.
Result<IpcRequest> parse_ipc_request(IpcTransport transport, std::string_view expected_token);

} // namespace qb::framework
