/*
 * Carries large byte bodies as file descriptors attached to WebKit user messages, along one path
 * in each direction. For an answer, share_large_bytes yields a sealed file, hand_to_page sends it,
 * and hand_over_replied passes the outcome to the caller's callback. For a request body,
 * HandedBodies::receive stores the page's file and replies with an id, claim releases it by that
 * id, and read_handed_body copies it into memory. Both paths need the library that
 * InstalledExtension puts in place, since it is the page's end of these messages.
 */
#include "framework/gtk/page_bytes.h"

#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/page_bytes/protocol.h"
#include "framework/gtk/request_body.h"
#include "framework/memory_file.h"
#include "util/app_dirs.h"
#include "util/file_io.h"
#include "util/hex.h"
#include "util/random.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <webkit2/webkit2.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

extern "C" void qb_page_bytes_register_resource(void);

namespace qb::framework::gtk::page_bytes {

namespace {

constexpr const char* extension_resource = "/com/quillbox/app/page-bytes/qb-page-bytes.so";

Result<std::filesystem::path> fresh_private_folder()
{
    auto base = QB_TRY(private_temp_dir());
    std::string pattern = (base / "web-extension-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so after success the string holds the real
    // folder name. It needs a writable buffer, hence data() on a local string.
    if (!mkdtemp(pattern.data()))
        return Error("cannot create a folder for the web extension: " + std::string(std::strerror(errno)), errno);
    return std::filesystem::path(pattern);
}

std::string new_id()
{
    std::array<std::uint8_t, 16> bytes {};
    fill_random(bytes);
    return hex::encode_lower(bytes);
}

// Travels through the asynchronous send as a raw pointer: hand_to_page allocates it and
// hand_over_replied takes it back and frees it.
struct PendingHandOver {
    std::string id;
    std::function<void(std::optional<std::string>)> done;
};

void hand_over_replied(GObject* view, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<PendingHandOver> pending(static_cast<PendingHandOver*>(data));
    // An error (no extension answered, the page went away) falls back as well.
    auto reply = adopt(webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
    GVariant* kept = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
    // The type is checked first because g_variant_get_boolean must only be called on a boolean.
    // `kept` is borrowed from the reply, which therefore has to stay alive up to here.
    bool held = kept && g_variant_is_of_type(kept, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(kept);
    pending->done(held ? std::optional(std::move(pending->id)) : std::nullopt);
}

// A page that hands over bodies without requesting them cannot make the
// window hold more than this many.
constexpr std::size_t max_waiting_bodies = 32;

// Asks for huge pages for the whole huge pages within [data, data + size).
void advise_huge_pages(void* data, std::size_t size)
{
    constexpr std::uintptr_t huge_page = 2 * 1024 * 1024;
    // The start rounds up and the end rounds down. With data at 3 MiB and a size of 6 MiB, the
    // range 3 to 9 becomes 4 to 8; with a size of 1 MiB both ends become 4 and nothing is advised.
    auto start = (reinterpret_cast<std::uintptr_t>(data) + huge_page - 1) & ~(huge_page - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(huge_page - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

void reply_to_body(WebKitUserMessage* message, bool handed, const std::string& text)
{
    webkit_user_message_send_reply(
        message, webkit_user_message_new(body_message, g_variant_new("(bs)", handed, text.c_str())));
}

} // namespace

Result<InstalledExtension> InstalledExtension::install(WebKitWebContext* context)
{
    qb_page_bytes_register_resource();
    GBytes* library = g_resources_lookup_data(extension_resource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!library)
        return Error("the web extension is missing from the program's resources");
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(library, &size));
    std::string content(data, size);
    g_bytes_unref(library);

    auto folder = QB_TRY(fresh_private_folder());
    // Takes charge of the folder before the write, so that a failed write removes it again on the
    // early return.
    InstalledExtension installed(folder);
    QB_TRY(write_file_all(folder / "qb-page-bytes.so", content));
    webkit_web_context_set_web_extensions_directory(context, folder.c_str());
    return installed;
}

InstalledExtension::InstalledExtension(std::filesystem::path folder)
    : m_folder(std::move(folder))
{
}

// The source must be left with an empty path, which a plain move does not promise: its destructor
// would otherwise delete the folder the new object now owns.
InstalledExtension::InstalledExtension(InstalledExtension&& other) noexcept
    : m_folder(std::exchange(other.m_folder, {}))
{
}

InstalledExtension& InstalledExtension::operator=(InstalledExtension&& other) noexcept
{
    if (this != &other) {
        // Takes the current folder and deletes it at the end of this block, after the new path is
        // in place.
        InstalledExtension old(std::move(*this));
        m_folder = std::exchange(other.m_folder, {});
    }
    return *this;
}

InstalledExtension::~InstalledExtension()
{
    if (m_folder.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::shared_ptr<const SealedBytes> share_large_bytes(Answer& answer)
{
    if (answer.kind != Answer::Kind::bytes)
        return nullptr;
    // A sealed file below the threshold stays in the answer: 65535 bytes stay, 65536 are taken.
    if (answer.sealed)
        return answer.sealed->size >= min_shared_bytes ? std::exchange(answer.sealed, nullptr) : nullptr;
    if (answer.bytes.size() < min_shared_bytes)
        return nullptr;
    auto file = sealed_memory_file(answer.bytes.data(), answer.bytes.size());
    if (!file.valid())
        return nullptr;
    auto shared = std::make_shared<SealedBytes>(SealedBytes { std::move(file), answer.bytes.size() });
    // Swapping with an empty temporary frees the buffer at once, where clear() could keep its
    // capacity.
    Bytes().swap(answer.bytes);
    return shared;
}

void hand_to_page(
    WebKitWebView* view, const SealedBytes& bytes, std::function<void(std::optional<std::string> id)> done)
{
    auto files = adopt(g_unix_fd_list_new());
    // Appending duplicates the descriptor, so the caller's `bytes` need not outlive this call. On
    // failure `done` runs before the function returns.
    if (!view || g_unix_fd_list_append(files.get(), bytes.file.get(), nullptr) < 0) {
        done(std::nullopt);
        return;
    }
    auto* pending = new PendingHandOver { new_id(), std::move(done) };
    WebKitUserMessage* message
        = webkit_user_message_new_with_fd_list(answer_message, g_variant_new_string(pending->id.c_str()), files.get());
    webkit_web_view_send_message_to_page(view, message, nullptr, hand_over_replied, pending);
}

// A refused body also returns true, since the message has been recognised and answered.
bool HandedBodies::receive(WebKitUserMessage* message)
{
    if (g_strcmp0(webkit_user_message_get_name(message), body_message) != 0)
        return false;
    GUnixFDList* files = webkit_user_message_get_fd_list(message);
    // The list returns a duplicate, which UniqueFd closes on every refusal below.
    UniqueFd file(files && g_unix_fd_list_get_length(files) == 1 ? g_unix_fd_list_get(files, 0, nullptr) : -1);
    auto size = file.valid() ? sealed_size(file.get()) : std::nullopt;
    if (!size) {
        reply_to_body(message, false, "internal error: the request's bytes are not a sealed file");
        return true;
    }
    if (*size > max_request_body_bytes) {
        reply_to_body(message, false, std::string(body_too_large));
        return true;
    }
    // The 33rd unclaimed body pushes out the oldest, whose id then claims nothing.
    if (m_order.size() == max_waiting_bodies) {
        m_bodies.erase(m_order.front());
        m_order.pop_front();
    }
    std::string id = new_id();
    m_bodies.emplace(id, SealedBytes { std::move(file), *size });
    m_order.push_back(id);
    reply_to_body(message, true, id);
    return true;
}

std::optional<SealedBytes> HandedBodies::claim(const std::string& id)
{
    auto found = m_bodies.find(id);
    if (found == m_bodies.end())
        return std::nullopt;
    SealedBytes body = std::move(found->second);
    m_bodies.erase(found);
    // Both containers must list the same ids, because the limit is counted on m_order.
    std::erase(m_order, id);
    return body;
}

Result<Bytes> read_handed_body(const SealedBytes& body)
{
    // Read by the kernel straight from the file's pages into memory that may
    // be backed by huge pages: a body of hundreds of megabytes then costs few
    // page faults, each of which is dear (in a virtual machine most of all).
    Bytes bytes;
    bytes.reserve(body.size);
    // The advice must come after the allocation but before the pages are first touched. The resize
    // stays within the reserved capacity, so it keeps the memory that was advised.
    advise_huge_pages(bytes.data(), body.size);
    bytes.resize(body.size);
    if (!read_whole(body.file.get(), bytes.data(), bytes.size()))
        return Error("cannot read the request body", errno);
    return bytes;
}

} // namespace qb::framework::gtk::page_bytes
