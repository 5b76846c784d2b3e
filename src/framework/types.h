#pragma once

#include "framework/memory_file.h"
#include "util/json.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qb::framework {

using Bytes = std::vector<std::uint8_t>;

// Decides whether a web view may load a URL (the normalised URL text).
using NavigationHandler = std::function<bool(const std::string& url)>;
// Told about a request for a new window; a new window is never created.
using NewWindowHandler = std::function<void(const std::string& url)>;

struct WindowConfig {
    std::string label;
    std::string page; // path below the pages' root, e.g. "index.html"
    std::string title;
    int width = 800;
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    int max_width = 0; // 0: no limit
    int max_height = 0;
    NavigationHandler on_navigation;
    NewWindowHandler on_new_window;
};

// A command body as the page sent it: a JSON object of arguments, or raw
// bytes with the page's request headers (header names lower-cased).
struct RawBody {
    Bytes bytes;
    std::map<std::string, std::string> headers;
};
using CommandBody = std::variant<Json, RawBody>;

// The answer to a command call.
struct Answer {
    enum class Kind { value, bytes, rejected };
    Kind kind = Kind::value;
    Json value; // the resolved value, or the rejection (as a rule a text)
    Bytes bytes;
    // A byte answer's bytes when the command put them into a sealed memory
    // file itself (then `bytes` is empty): a backend that hands bytes to its
    // pages in memory files takes the file as it is.
    std::shared_ptr<const SealedBytes> sealed;

    static Answer resolved(Json value) { return { Kind::value, std::move(value), {}, {} }; }
    static Answer resolved_bytes(Bytes bytes) { return { Kind::bytes, nullptr, std::move(bytes), {} }; }
    static Answer resolved_sealed(SealedBytes bytes)
    {
        return { Kind::bytes, nullptr, {}, std::make_shared<const SealedBytes>(std::move(bytes)) };
    }
    static Answer rejected(Json reason) { return { Kind::rejected, std::move(reason), {}, {} }; }
};

struct WindowEvent {
    enum class Kind { close_requested, destroyed, drag_enter, drag_over, drag_leave, drag_drop };
    std::string label;
    Kind kind;
    std::vector<std::string> paths; // drag_drop only
    bool prevented = false; // close_requested only
    void prevent() { prevented = true; }
};

// The application is asked to end: by the user (no code) or by itself (a code).
struct ExitRequest {
    std::optional<int> code;
    bool prevented = false;
    void prevent() { prevented = true; }
};

// The event loop is about to end; the last run event.
struct ExitEvent {
    int code = 0;
};

// Documents opened with the application by the system (file:// URLs).
struct OpenedEvent {
    std::vector<std::string> urls;
};

} // namespace qb::framework
