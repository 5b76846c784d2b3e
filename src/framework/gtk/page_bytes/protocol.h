#pragma once

// What the program and its web-process extension agree on to carry large
// byte bodies between a page and the program in sealed memory files instead
// of the scheme request and response, which WebKit copies several times and
// streams in small pieces.

namespace qb::framework::gtk::page_bytes {

// The object the extension gives the top frame of our pages; the bridge takes
// it away from the page's global object at once. Its `take(id)` returns the
// byte answer handed to the page under `id` as an ArrayBuffer, once
// (undefined for an unknown id); its `give(bytes)` hands a request body to
// the program and resolves with the id the request names it by.
inline constexpr const char* bridge_object = "__QUILLBOX_PAGE_BYTES__";

// The message to a page with a byte answer: parameters the answer's id (a
// string), fd 0 the sealed memory file. The reply's parameter is a boolean:
// true when the page holds the bytes for its bridge, false when it cannot
// take them (it is not one of our pages, or the file is not sealed).
inline constexpr const char* answer_message = "qb-answer-bytes";

// The scheme answer that says the bytes wait in the page under the id that is
// the answer's body.
inline constexpr const char* answer_content_type = "application/x-quillbox-page-bytes";

// The message from a page with a request body: fd 0 the sealed memory file.
// The reply's parameters are (bs): true and the id the request names the
// body by, or false and the refusal ("TOO_LARGE").
inline constexpr const char* body_message = "qb-body-bytes";

// The request header that names a body handed over beside the request.
inline constexpr const char* handed_body_header = "x-qb-handed-body";

} // namespace qb::framework::gtk::page_bytes
