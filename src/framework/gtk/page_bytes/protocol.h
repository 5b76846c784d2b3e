#pragma once

// What the program and its web-process extension agree on to hand large byte
// answers to a page through a sealed memory file instead of the scheme
// response, which WebKit streams in small pieces.

namespace qb::framework::gtk::page_bytes {

// The message to a page: parameters the answer's id (a string), fd 0 the
// sealed memory file. The reply's parameter is a boolean: true when the page
// holds the bytes for its bridge, false when it cannot take them (it is not
// one of our pages, or the file could not be mapped).
inline constexpr const char* message_name = "qb-page-bytes";

// The function the extension gives the top frame of our pages; the bridge
// takes it away from the page's global object at once. Called with an id, it
// returns that answer's ArrayBuffer once (undefined for an unknown id).
inline constexpr const char* take_function = "__QUILLBOX_TAKE_BYTES__";

// The scheme answer that says the bytes wait in the page under the id that is
// the answer's body.
inline constexpr const char* answer_content_type = "application/x-quillbox-page-bytes";

} // namespace qb::framework::gtk::page_bytes
