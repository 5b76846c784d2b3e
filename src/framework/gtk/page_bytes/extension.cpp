// The web process's half of large byte bodies, loaded by WebKit into every
// web process of the program. The top frame of our own pages gets an object
// (which the bridge takes away at once) with two functions:
//   - take(id): a byte answer arrives as a sealed memory file with an id and
//     is kept for the page it was sent to; take reads it into an ArrayBuffer
//     over the document's answer memory, once. A new document drops what the
//     old one did not take.
//   - give(bytes, more): copies a request body, in one piece or several,
//     into a sealed memory file, hands it to the program and resolves with
//     the id the request names it by.
#include "framework/gtk/page_bytes/answer_memory.h"
#include "framework/gtk/page_bytes/protocol.h"
#include "framework/memory_file.h"
#include "framework/page_origin.h"

#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include <map>
#include <memory>
#include <string>

namespace {

using namespace qb;
using namespace qb::framework;
using namespace qb::framework::gtk::page_bytes;

// An answer's sealed memory file, as received.
struct HeldFile {
    std::shared_ptr<UniqueFd> file;
    std::size_t size = 0;
};

// Free answer memory a document keeps: the pieces a worker's scan has in
// flight, with room to spare.
constexpr std::size_t kept_answer_bytes = 64 * 1024 * 1024;

// What one page has: its answers not yet taken, and the memory they are
// taken into.
struct PageState {
    WebKitWebPage* page = nullptr; // cleared when the page goes
    std::map<std::string, HeldFile> answers;
    std::shared_ptr<AnswerMemory> memory; // of the current document, when it is one of ours
    UniqueFd body; // the request body given so far, while more pieces are to come
};
using SharedState = std::shared_ptr<PageState>;

constexpr const char* state_key = "qb-page-bytes";

SharedState& state_of(WebKitWebPage* page)
{
    auto* state = static_cast<SharedState*>(g_object_get_data(G_OBJECT(page), state_key));
    if (!state) {
        state = new SharedState(std::make_shared<PageState>());
        (*state)->page = page;
        g_object_set_data_full(G_OBJECT(page), state_key, state, [](gpointer data) {
            auto* owned = static_cast<SharedState*>(data);
            (*owned)->page = nullptr;
            delete owned;
        });
    }
    return *state;
}

// take(id): the answer's bytes in an ArrayBuffer over answer memory, which
// a worker can be handed without a copy. Undefined for an unknown id.
JSCValue* take_answer(const char* id, gpointer data)
{
    auto& state = **static_cast<SharedState*>(data);
    JSCContext* context = jsc_context_get_current();
    auto found = id && state.memory ? state.answers.find(id) : state.answers.end();
    if (found == state.answers.end())
        return jsc_value_new_undefined(context);
    HeldFile held = std::move(found->second);
    state.answers.erase(found);
    JSCValue* buffer = state.memory->new_buffer(
        context, held.size, [&](void* into) { return read_whole(held.file->get(), into, held.size); });
    return buffer ? buffer : jsc_value_new_undefined(context);
}

// A body on its way to the program: the promise's functions and the file.
struct BodyHandOver {
    SharedState state;
    UniqueFd file;
    JSCValue* resolve = nullptr;
    JSCValue* reject = nullptr;
    ~BodyHandOver()
    {
        g_clear_object(&resolve);
        g_clear_object(&reject);
    }
};

void settle(BodyHandOver& hand_over, bool handed, const char* text)
{
    JSCValue* result
        = jsc_value_function_call(handed ? hand_over.resolve : hand_over.reject, G_TYPE_STRING, text, G_TYPE_NONE);
    g_clear_object(&result);
}

void body_replied(GObject* page, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<BodyHandOver> hand_over(static_cast<BodyHandOver*>(data));
    WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, nullptr);
    GVariant* parameters = reply ? webkit_user_message_get_parameters(reply) : nullptr;
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bs)"))) {
        gboolean handed = FALSE;
        const char* text = nullptr;
        g_variant_get(parameters, "(b&s)", &handed, &text);
        settle(*hand_over, handed, text);
    } else {
        settle(*hand_over, false, "internal error: the request's bytes did not reach the program");
    }
    g_clear_object(&reply);
}

// The promise's executor: sends the file, settled by the program's reply.
void send_body(JSCValue* resolve, JSCValue* reject, gpointer data)
{
    auto* hand_over = static_cast<BodyHandOver*>(data);
    hand_over->resolve = JSC_VALUE(g_object_ref(resolve));
    hand_over->reject = JSC_VALUE(g_object_ref(reject));
    GUnixFDList* files = g_unix_fd_list_new();
    WebKitWebPage* page = hand_over->state->page;
    if (!page || g_unix_fd_list_append(files, hand_over->file.get(), nullptr) < 0) {
        settle(*hand_over, false, "internal error: the request's bytes cannot be handed over");
        delete hand_over;
    } else {
        hand_over->file.reset();
        WebKitUserMessage* message = webkit_user_message_new_with_fd_list(body_message, nullptr, files);
        webkit_web_page_send_message_to_view(page, message, nullptr, body_replied, hand_over);
    }
    g_object_unref(files);
}

// The bytes of an ArrayBuffer or typed array, at `start`; false for anything else.
bool bytes_of(JSCValue* value, const void*& start, gsize& size)
{
    if (jsc_value_is_array_buffer(value)) {
        start = jsc_value_array_buffer_get_data(value, &size);
        return true;
    }
    if (jsc_value_is_typed_array(value)) {
        start = jsc_value_typed_array_get_data(value, nullptr);
        size = jsc_value_typed_array_get_size(value);
        return true;
    }
    return false;
}

// give(bytes, more): hands a request body to the program: the bytes of an
// ArrayBuffer or typed array, whole, or in pieces, each but the last given
// with `more` true (the caller may reuse its buffer for the next piece). For
// a piece with more to come it returns true; for the last, a promise of the
// id under which the program holds the body. Null when the bytes cannot be
// taken; the pieces given so far are dropped.
JSCValue* give_body(JSCValue* bytes, JSCValue* more, gpointer data)
{
    auto& state = *static_cast<SharedState*>(data);
    JSCContext* context = jsc_context_get_current();
    const void* start = nullptr;
    gsize size = 0;
    UniqueFd file = std::move(state->body);
    if (!file.valid())
        file = new_memory_file();
    if (!bytes_of(bytes, start, size) || !file.valid() || !append_all(file.get(), start, size))
        return jsc_value_new_null(context);
    if (jsc_value_to_boolean(more)) {
        state->body = std::move(file);
        return jsc_value_new_boolean(context, TRUE);
    }
    if (!seal(file.get()))
        return jsc_value_new_null(context);
    auto* hand_over = new BodyHandOver { state, std::move(file) };
    JSCValue* executor = jsc_value_new_function(
        context, nullptr, G_CALLBACK(send_body), hand_over, nullptr, G_TYPE_NONE, 2, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    JSCValue* promise_type = jsc_context_get_value(context, "Promise");
    JSCValue* promise = jsc_value_constructor_call(promise_type, JSC_TYPE_VALUE, executor, G_TYPE_NONE);
    g_object_unref(promise_type);
    g_object_unref(executor);
    return promise;
}

gboolean message_received(WebKitWebPage* page, WebKitUserMessage* message, gpointer)
{
    if (g_strcmp0(webkit_user_message_get_name(message), answer_message) != 0)
        return FALSE;
    auto& state = *state_of(page);
    GVariant* parameters = webkit_user_message_get_parameters(message);
    GUnixFDList* files = webkit_user_message_get_fd_list(message);
    bool kept = false;
    if (state.memory && parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING) && files
        && g_unix_fd_list_get_length(files) == 1) {
        auto file = std::make_shared<UniqueFd>(g_unix_fd_list_get(files, 0, nullptr));
        auto size = file->valid() ? sealed_size(file->get()) : std::nullopt;
        // An empty answer needs no memory file; it never comes as one.
        if (size && *size > 0)
            kept
                = state.answers.try_emplace(g_variant_get_string(parameters, nullptr), HeldFile { file, *size }).second;
    }
    webkit_user_message_send_reply(message, webkit_user_message_new(answer_message, g_variant_new_boolean(kept)));
    return TRUE;
}

void page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "user-message-received", G_CALLBACK(message_received), nullptr);
}

// Adds a function of one or two parameters (the second a value, when there is one).
void add_function(JSCContext* context, JSCValue* object, const char* name, GCallback callback, const SharedState& state,
    guint parameters, GType first)
{
    JSCValue* function = jsc_value_new_function(
        context, name, callback, new SharedState(state), [](gpointer data) { delete static_cast<SharedState*>(data); },
        JSC_TYPE_VALUE, parameters, first, JSC_TYPE_VALUE);
    jsc_value_object_set_property(object, name, function);
    g_object_unref(function);
}

// A new document in a page's top frame: answers of the old one are dropped,
// and our pages get the bridge's object.
void window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    if (!webkit_frame_is_main_frame(frame))
        return;
    auto& state = state_of(page);
    state->answers.clear();
    state->body.reset();
    if (state->memory)
        state->memory->retire();
    state->memory = nullptr;
    const char* uri = webkit_frame_get_uri(frame);
    if (!uri || !is_in_app_page(uri))
        return;
    state->memory = AnswerMemory::create(kept_answer_bytes);
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* object = jsc_value_new_object(context, nullptr, nullptr);
    add_function(context, object, "take", G_CALLBACK(take_answer), state, 1, G_TYPE_STRING);
    add_function(context, object, "give", G_CALLBACK(give_body), state, 2, JSC_TYPE_VALUE);
    JSCValue* global = jsc_context_get_global_object(context);
    jsc_value_object_define_property_data(global, bridge_object, JSC_VALUE_PROPERTY_CONFIGURABLE, object);
    g_object_unref(global);
    g_object_unref(object);
    g_object_unref(context);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension)
{
    g_signal_connect(extension, "page-created", G_CALLBACK(page_created), nullptr);
    g_signal_connect(
        webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(window_object_cleared), nullptr);
}
