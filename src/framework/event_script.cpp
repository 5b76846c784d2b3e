/*
 * Builds the one-line script that passes an event to the page's dispatch function, and does
 * nothing in a page that has not defined that function.
 */
#include "framework/event_script.h"

namespace qb::framework {

namespace {

std::string as_js_literal(const Json& value)
{
    return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

} // namespace

std::string event_dispatch_script(std::string_view event, const Json& payload)
{
    return "window.__QUILLBOX_DISPATCH__ && window.__QUILLBOX_DISPATCH__(" + as_js_literal(Json(std::string(event)))
        + ", " + as_js_literal(payload) + ");";
}

} // namespace qb::framework
