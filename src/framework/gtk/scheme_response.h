#pragma once

#include "framework/gtk/page_bytes.h"
#include "framework/types.h"

#include <map>
#include <string>
#include <string_view>

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace qb::framework::gtk {

// Where the built pages sit inside the program's resources.
inline constexpr std::string_view pages_resource_root = "/com/quillbox/app/pages/";
inline constexpr std::string_view bridge_resource = "/com/quillbox/app/bridge.js";

// Registers the resources compiled into the program (the pages and the bridge).
void register_page_resources();
// A resource as text; empty when it is missing.
std::string resource_text(std::string_view path);

// Answers a page-file request from the resources: the file with its MIME type
// and the pages' Content-Security-Policy, or 404.
void answer_page_file(WebKitURISchemeRequest* request, std::string_view uri_path);
// Answers a command call: 200 with JSON or bytes, or 400 with the JSON refusal.
void answer_command(WebKitURISchemeRequest* request, Answer answer);
// Answers a byte answer that waits in the page under `id`.
void answer_page_bytes(WebKitURISchemeRequest* request, const std::string& id);
// Answers a byte answer held in a memory file through the response stream.
void answer_shared_bytes(WebKitURISchemeRequest* request, const SealedBytes& bytes);
// Refuses a request of the channel that is not a call of ours (403, JSON text).
void refuse_request(WebKitURISchemeRequest* request, int status, std::string_view reason);

// The request's headers, names lower-cased.
std::map<std::string, std::string> request_headers(WebKitURISchemeRequest* request);

} // namespace qb::framework::gtk
