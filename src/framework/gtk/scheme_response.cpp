/*
 * Turns finished answers into replies to WebKit's custom-scheme requests. The answering functions
 * choose a status, a type and a body, and these meet in finish_stream, which builds the response
 * and hands it to WebKit. Bodies in memory pass through finish first, where they become a stream
 * of known length, and JSON is turned into text before that. Bytes held in a memory file skip that
 * step and are streamed from a descriptor. A request is finished once, so the error paths return
 * right after their reply.
 */
#include "framework/gtk/scheme_response.h"

#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/page_bytes/protocol.h"
#include "framework/page_assets.h"
#include "util/json.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <memory>

extern "C" void qb_pages_register_resource(void);

namespace qb::framework::gtk {

namespace {

struct GBytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

GBytesPtr lookup_resource(std::string_view path)
{
    // The lookup needs a zero-terminated path, which a string_view does not promise, hence the
    // copy. A missing resource gives a null pointer and the reason is dropped.
    return GBytesPtr(g_resources_lookup_data(std::string(path).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
}

GBytesPtr bytes_of(std::string text)
{
    // The GBytes points into this string's buffer instead of copying it. The string has to live on
    // the heap, since the response stream may still read it after the caller has returned; the
    // free function deletes it with the last reference.
    auto* owned = new std::string(std::move(text));
    return GBytesPtr(g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned));
}

GBytesPtr bytes_of(Bytes bytes)
{
    auto* owned = new Bytes(std::move(bytes));
    return GBytesPtr(g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<Bytes*>(data); }, owned));
}

void finish_stream(WebKitURISchemeRequest* request, int status, std::string_view content_type, GInputStream* stream,
    gint64 length, bool with_page_policy = false)
{
    auto response = adopt(webkit_uri_scheme_response_new(stream, length));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), std::string(content_type).c_str());
    // The header map replaces the response's own, so it repeats the type.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", std::string(content_type).c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    if (with_page_policy)
        soup_message_headers_append(
            headers, "Content-Security-Policy", std::string(page_content_security_policy).c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish(WebKitURISchemeRequest* request, int status, std::string_view content_type, GBytesPtr body,
    bool with_page_policy = false)
{
    // The memory stream keeps its own reference to the bytes, so `body` may be released when this
    // returns, even if WebKit has not read the stream yet.
    auto length = static_cast<gint64>(g_bytes_get_size(body.get()));
    auto stream = adopt(g_memory_input_stream_new_from_bytes(body.get()));
    finish_stream(request, status, content_type, stream.get(), length, with_page_policy);
}

void finish_json(WebKitURISchemeRequest* request, int status, const Json& value)
{
    finish(request, status, "application/json", bytes_of(to_json_text(value)));
}

} // namespace

void register_page_resources()
{
    qb_pages_register_resource();
}

std::string resource_text(std::string_view path)
{
    auto bytes = lookup_resource(path);
    // A missing resource and an empty one look the same to the caller.
    if (!bytes)
        return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return std::string(data, size);
}

void answer_page_file(WebKitURISchemeRequest* request, std::string_view uri_path)
{
    auto file = page_file_for_path(uri_path);
    // A path that maps to no file and a file missing from the resources share one 404. Non-null
    // bytes also prove that `file` holds a value, which the last line relies on.
    GBytesPtr bytes = file ? lookup_resource(std::string(pages_resource_root) + *file) : nullptr;
    if (!bytes) {
        finish(request, 404, "text/plain; charset=utf-8", bytes_of(std::string("not found")));
        return;
    }
    finish(request, 200, mime_type_for(*file), std::move(bytes), true);
}

void answer_command(WebKitURISchemeRequest* request, Answer answer)
{
    switch (answer.kind) {
    case Answer::Kind::value:
        finish_json(request, 200, answer.value);
        return;
    case Answer::Kind::bytes:
        // A sealed memory file takes precedence over `answer.bytes`, which is then not looked at.
        if (answer.sealed)
            answer_shared_bytes(request, *answer.sealed);
        else
            finish(request, 200, "application/octet-stream", bytes_of(std::move(answer.bytes)));
        return;
    case Answer::Kind::rejected:
        finish_json(request, 400, answer.value);
        return;
    }
}

void answer_page_bytes(WebKitURISchemeRequest* request, const std::string& id)
{
    // The body is the id itself, not the bytes; the content type tells this reply from an ordinary
    // byte answer.
    finish(request, 200, page_bytes::answer_content_type, bytes_of(id));
}

void answer_shared_bytes(WebKitURISchemeRequest* request, const SealedBytes& bytes)
{
    // The copy shares the file's offset, which the write left at the end.
    int copy = fcntl(bytes.file.get(), F_DUPFD_CLOEXEC, 0);
    // lseek returns the new offset, so anything but 0 is a failure. The duplicate is not yet owned
    // by a stream here and has to be closed by hand.
    if (copy < 0 || lseek(copy, 0, SEEK_SET) != 0) {
        if (copy >= 0)
            close(copy);
        finish_json(request, 400, Json("internal error: the answer's bytes cannot be read"));
        return;
    }
    // TRUE makes the stream close the duplicate, while `bytes.file` keeps its own descriptor.
    auto stream = adopt(g_unix_input_stream_new(copy, TRUE));
    finish_stream(request, 200, "application/octet-stream", stream.get(), static_cast<gint64>(bytes.size));
}

void refuse_request(WebKitURISchemeRequest* request, int status, std::string_view reason)
{
    // The reason travels as a JSON string, so TOO_LARGE arrives with its quotes around it.
    finish_json(request, status, Json(std::string(reason)));
}

std::map<std::string, std::string> request_headers(WebKitURISchemeRequest* request)
{
    std::map<std::string, std::string> headers;
    SoupMessageHeaders* soup_headers = webkit_uri_scheme_request_get_http_headers(request);
    if (!soup_headers)
        return headers;
    soup_message_headers_foreach(
        soup_headers,
        [](const char* name, const char* value, gpointer data) {
            // Keys are lower-cased so that lookups need one spelling only. When a name comes twice
            // the later value wins: "X-A: 1" followed by "x-a: 2" leaves "x-a" with "2".
            std::string key(name);
            std::ranges::transform(
                key, key.begin(), [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
            (*static_cast<std::map<std::string, std::string>*>(data))[key] = value;
        },
        &headers);
    return headers;
}

} // namespace qb::framework::gtk
