#pragma once

#include "framework/types.h"
#include "util/result.h"
#include "util/unique_fd.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

// Large byte answers reach their page through a sealed memory file that the
// program's web-process extension maps and gives the page's bridge as an
// ArrayBuffer: one copy in all, where the scheme response would stream them
// to the web process in small pieces.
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

// An answer's bytes in a sealed memory file.
struct SharedBytes {
    UniqueFd file;
    std::size_t size = 0;
};

// The answer's bytes moved into a sealed memory file when it is a byte answer
// of at least `min_shared_bytes`; nothing (and the answer unchanged)
// otherwise, or when no memory file can be made. Any thread.
std::shared_ptr<const SharedBytes> share_large_bytes(Answer& answer);

// Sends the bytes to the page of `view` under a fresh id. `done` gets the id
// once the page holds them for its bridge, or nothing when it cannot take
// them (then the bytes go through the scheme response). Main thread.
void hand_to_page(
    WebKitWebView* view, const SharedBytes& bytes, std::function<void(std::optional<std::string> id)> done);

} // namespace qb::framework::gtk::page_bytes
