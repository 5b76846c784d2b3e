// The web process's half of large byte answers, loaded by WebKit into every
// web process of the program. An answer arrives as a sealed memory file with
// an id and is kept for the page it was sent to, whose bridge takes it by id
// as an ArrayBuffer: one copy, from the file into the buffer.
// Only the top frame of our own pages gets the function that takes answers,
// and a new document drops what the old one did not take.
#include "framework/gtk/page_bytes/protocol.h"
#include "framework/page_assets.h"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace qb::framework;
namespace protocol = qb::framework::gtk::page_bytes;

// An answer's sealed memory file, as received.
struct HeldFile {
    int fd = -1;
    std::size_t size = 0;
};

// The sender seals the file, so its size cannot change between the check
// here and the read; a file without that seal is refused.
bool hold_sealed_file(int fd, HeldFile& held)
{
    struct stat status { };
    int seals = fcntl(fd, F_GET_SEALS);
    if (seals < 0 || !(seals & F_SEAL_SHRINK) || !(seals & F_SEAL_GROW) || fstat(fd, &status) != 0)
        return false;
    held = { fd, static_cast<std::size_t>(status.st_size) };
    return true;
}

// The whole file read into `data` (`size` bytes).
bool read_whole(int fd, std::uint8_t* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = pread(fd, data + done, size - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// The answers one page has received and not yet taken.
struct PageAnswers {
    std::map<std::string, HeldFile> waiting;
    bool accepting = false; // the current document is one of our pages

    ~PageAnswers() { drop_all(); }
    void drop_all()
    {
        for (auto& [id, held] : waiting)
            close(held.fd);
        waiting.clear();
    }
};
using SharedAnswers = std::shared_ptr<PageAnswers>;

constexpr const char* answers_key = "qb-page-answers";

SharedAnswers& answers_of(WebKitWebPage* page)
{
    auto* answers = static_cast<SharedAnswers*>(g_object_get_data(G_OBJECT(page), answers_key));
    if (!answers) {
        answers = new SharedAnswers(std::make_shared<PageAnswers>());
        g_object_set_data_full(
            G_OBJECT(page), answers_key, answers, [](gpointer data) { delete static_cast<SharedAnswers*>(data); });
    }
    return *answers;
}

// The answer's bytes in a new ArrayBuffer of the page, read straight from the
// file into it (JavaScriptCore keeps array buffers in memory of its own, so
// the file cannot back one directly). Undefined for an unknown id.
JSCValue* take_answer(const char* id, gpointer data)
{
    auto& answers = **static_cast<SharedAnswers*>(data);
    JSCContext* context = jsc_context_get_current();
    auto found = id ? answers.waiting.find(id) : answers.waiting.end();
    if (found == answers.waiting.end())
        return jsc_value_new_undefined(context);
    HeldFile held = found->second;
    answers.waiting.erase(found);
    JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, held.size);
    gsize length = 0;
    auto* bytes = static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(array, &length));
    bool read = length == held.size && read_whole(held.fd, bytes, held.size);
    close(held.fd);
    JSCValue* buffer = read ? jsc_value_typed_array_get_buffer(array) : jsc_value_new_undefined(context);
    g_object_unref(array);
    return buffer;
}

gboolean message_received(WebKitWebPage* page, WebKitUserMessage* message, gpointer)
{
    if (g_strcmp0(webkit_user_message_get_name(message), protocol::message_name) != 0)
        return FALSE;
    auto& answers = *answers_of(page);
    GVariant* parameters = webkit_user_message_get_parameters(message);
    GUnixFDList* files = webkit_user_message_get_fd_list(message);
    bool kept = false;
    if (answers.accepting && parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING) && files
        && g_unix_fd_list_get_length(files) == 1) {
        int fd = g_unix_fd_list_get(files, 0, nullptr);
        HeldFile held;
        if (fd >= 0 && hold_sealed_file(fd, held))
            kept = answers.waiting.try_emplace(g_variant_get_string(parameters, nullptr), held).second;
        if (fd >= 0 && !kept)
            close(fd);
    }
    webkit_user_message_send_reply(
        message, webkit_user_message_new(protocol::message_name, g_variant_new_boolean(kept)));
    return TRUE;
}

void page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "user-message-received", G_CALLBACK(message_received), nullptr);
}

// A new document in a page's top frame: answers of the old one are dropped,
// and our pages get the function that takes answers.
void window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    if (!webkit_frame_is_main_frame(frame))
        return;
    auto& answers = answers_of(page);
    answers->drop_all();
    const char* uri = webkit_frame_get_uri(frame);
    answers->accepting = uri && is_in_app_page(uri);
    if (!answers->accepting)
        return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* take = jsc_value_new_function(
        context, nullptr, G_CALLBACK(take_answer), new SharedAnswers(answers),
        [](gpointer data) { delete static_cast<SharedAnswers*>(data); }, JSC_TYPE_VALUE, 1, G_TYPE_STRING);
    JSCValue* global = jsc_context_get_global_object(context);
    jsc_value_object_define_property_data(global, protocol::take_function, JSC_VALUE_PROPERTY_CONFIGURABLE, take);
    g_object_unref(global);
    g_object_unref(take);
    g_object_unref(context);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension)
{
    g_signal_connect(extension, "page-created", G_CALLBACK(page_created), nullptr);
    g_signal_connect(
        webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(window_object_cleared), nullptr);
}
