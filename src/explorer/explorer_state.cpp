/*
 * Keeps the list of paths the explorer may read and hands pending requests and print documents to
 * the windows meant to have them. Paths enter the list in canonical form. The two hand-over
 * commands check the caller's queue before they touch the pending item, so a refused caller leaves
 * it waiting.
 */
#include "explorer/explorer_state.h"

#include "util/path_components.h"
#include "util/utf8.h"

#include <algorithm>
#include <filesystem>

namespace qb::explorer {

namespace {

constexpr const char* not_allowed = "NOT_ALLOWED";

Result<void> require_queue(const framework::CallerScope& caller, std::string_view queue)
{
    if (!caller.takes(queue))
        return Error(not_allowed);
    return {};
}

} // namespace

void explorer_allow_path(ExplorerState& state, const std::string& path)
{
    std::error_code error;
    // Resolves links and needs an existing path, so what gets allowed is the target of a link and
    // not the link's own name.
    auto canonical = std::filesystem::canonical(path, error);
    if (error)
        return;
    auto text = utf8::to_valid_lossy(canonical.native());
    state.allowed_roots.with([&](std::vector<std::string>& roots) {
        // Check and insertion happen inside one with() call, so two threads adding the same path
        // cannot both find it missing.
        if (std::ranges::none_of(roots, [&](const std::string& root) { return same_path_components(root, text); }))
            roots.push_back(text);
    });
}

void explorer_allow_requested_path(ExplorerState& state, const Json& request)
{
    if (!request.is_object())
        return;
    auto path = request.find("path");
    if (path == request.end() || !path->is_string())
        return;
    const auto& text = path->get_ref<const std::string&>();
    // A relative path would be resolved against the process's working directory, so it grants
    // nothing.
    if (text.starts_with('/'))
        explorer_allow_path(state, text);
}

Result<Json> explorer_take_request(ExplorerState& state, const framework::CallerScope& caller)
{
    QB_TRY(require_queue(caller, explorer_request_queue));
    auto request = state.pending_request.take();
    return request ? std::move(*request) : Json(nullptr);
}

Result<Json> print_take_document(ExplorerState& state, const framework::CallerScope& caller)
{
    QB_TRY(require_queue(caller, print_document_queue));
    auto document = state.pending_print.take();
    if (!document)
        return Json(nullptr);
    Json answer;
    answer["html"] = std::move(document->html);
    answer["title"] = std::move(document->title);
    return answer;
}

} // namespace qb::explorer
