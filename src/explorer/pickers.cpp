/*
 * Builds the dialogs for picking files or a folder and turns the user's choice into JSON. Each
 * accepted path is added to the explorer's allowed roots before it is returned, so the page can go
 * on to list or read it. A cancelled dialog is not an error.
 */
#include "explorer/pickers.h"

#include "explorer/listing.h"
#include "util/utf8.h"

namespace qb::explorer {

namespace {

bool is_local_path(const std::string& path)
{
    return path.starts_with('/') && utf8::is_valid(path);
}

} // namespace

framework::OpenDialog pick_files_dialog(const std::optional<std::string>& filter_label)
{
    framework::FileFilter filter;
    // A missing label, or one of white space only, falls back to the default name.
    filter.name = filter_label && !utf8::trim_white_space(*filter_label).empty() ? *filter_label : default_filter_name;
    for (auto extension : explorer_extensions)
        filter.extensions.emplace_back(extension);
    framework::OpenDialog dialog;
    dialog.filters = { std::move(filter) };
    dialog.multiple = true;
    return dialog;
}

Json take_picked_files(const std::optional<std::vector<std::string>>& chosen, ExplorerState& state)
{
    Json paths = Json::array();
    if (!chosen)
        return paths;
    for (const auto& path : *chosen) {
        // One unusable path is skipped and the rest of the selection is kept.
        if (!is_local_path(path))
            continue;
        explorer_allow_path(state, path);
        paths.push_back(path);
    }
    return paths;
}

framework::OpenDialog pick_folder_dialog()
{
    framework::OpenDialog dialog;
    dialog.directory = true;
    return dialog;
}

Result<Json> take_picked_folder(const std::optional<std::vector<std::string>>& chosen, ExplorerState& state)
{
    if (!chosen || chosen->empty())
        return Json(nullptr);
    const auto& path = chosen->front();
    // With a single folder there is nothing else to return, so an unusable path is an error here
    // and not skipped.
    if (!is_local_path(path))
        return Error("READ_FAILED");
    explorer_allow_path(state, path);
    return Json(path);
}

} // namespace qb::explorer
