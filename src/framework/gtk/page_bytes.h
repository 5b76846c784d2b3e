#pragma once

#include "framework/types.h"
#include "util/result.h"
#include "util/unique_fd.h"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserMessage WebKitUserMessage;

// Large byte bodies cross between a page and the program in sealed memory
// files, through the program's web-process extension (page_bytes/), instead
// of the scheme request and response, which WebKit copies several times and
// streams in small pieces. Answers are handed to the page, whose bridge takes
// them by id; request bodies are handed to their window by the page, and the
// request names them by id.
namespace qb::framework::gtk::page_bytes {

// Byte answers from this size on go through a memory file; smaller ones cost
// less in the scheme response.
inline constexpr std::size_t min_shared_bytes = 64 * 1024;

// The extension written from the program's resources into a fresh private
// folder, which the context loads its web extensions from. Must be made
// before the context starts its first web process; the folder goes with it.
class InstalledExtension {
public:
    static Result<InstalledExtension> install(WebKitWebContext* context);
    InstalledExtension(InstalledExtension&& other) noexcept;
    InstalledExtension& operator=(InstalledExtension&& other) noexcept;
    ~InstalledExtension();

private:
    explicit InstalledExtension(std::filesystem::path folder);
    std::filesystem::path m_folder;
};

// The sealed memory file of a byte answer of at least `min_shared_bytes`,
// taken from the answer: the command's own, or the answer's bytes moved into
// one. Nothing (and the answer unchanged) otherwise, or when no memory file
// can be made. Any thread.
std::shared_ptr<const SealedBytes> share_large_bytes(Answer& answer);

// Sends the bytes to the page of `view` under a fresh id. `done` gets the id
// once the page holds them for its bridge, or nothing when it cannot take
// them (then the bytes go through the scheme response). Main thread.
void hand_to_page(
    WebKitWebView* view, const SealedBytes& bytes, std::function<void(std::optional<std::string> id)> done);

// The request bodies one window's page handed over, until their requests
// claim them. Main thread.
class HandedBodies {
public:
    // Keeps the body of a body message from the page and replies with its id
    // (or refuses one above the request limit with "TOO_LARGE"); true when the
    // message was one.
    bool receive(WebKitUserMessage* message);
    // The body handed over under `id`, once; nothing for an unknown id.
    std::optional<SealedBytes> claim(const std::string& id);

private:
    std::map<std::string, SealedBytes> m_bodies;
    std::deque<std::string> m_order; // oldest first
};

// A handed-over body read into memory; blocking, for a pool thread.
Result<Bytes> read_handed_body(const SealedBytes& body);

} // namespace qb::framework::gtk::page_bytes
