/*
 * Reads a request body from a stream into memory chunk by chunk, and fails once it exceeds the
 * caller's limit; a null stream gives an empty body.
 */
#include "framework/gtk/request_body.h"

#include <gio/gio.h>

namespace qb::framework::gtk {

namespace {
constexpr std::size_t chunk_bytes = 256 * 1024;
}

Result<Bytes> read_request_body(GInputStream* stream, std::uint64_t limit)
{
    Bytes body;
    if (!stream)
        return body;
    for (;;) {
        // One byte beyond the limit is enough to know the body is too large.
        std::uint64_t room = limit - body.size() + 1;
        // At exactly the limit the room is 1: a read of 0 bytes then accepts the body, a read of 1
        // refuses it. The size never exceeds the limit here, so the room is never 0.
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_bytes, room));
        std::size_t old_size = body.size();
        body.resize(old_size + want);
        GError* error = nullptr;
        gssize got = g_input_stream_read(stream, body.data() + old_size, want, nullptr, &error);
        if (got < 0) {
            std::string message = error ? error->message : "unknown error";
            g_clear_error(&error);
            return Error("cannot read the request body: " + message);
        }
        body.resize(old_size + static_cast<std::size_t>(got));
        if (body.size() > limit)
            return Error(std::string(body_too_large));
        if (got == 0)
            return body;
    }
}

} // namespace qb::framework::gtk
