#include "explorer/pickers.h"

#include "explorer/listing.h"
#include "framework/dialog_wait.h"
#include "util/utf8.h"

namespace qb::explorer {

namespace {

bool is_local_path(const std::string& path)
{
    return path.starts_with('/') && utf8::is_valid(path);
}

} // namespace

Json pick_files(framework::Backend& backend, const std::string& label, const std::optional<std::string>& filter_label,
    ExplorerState& state)
{
    framework::FileFilter filter;
    filter.name = filter_label && !utf8::trim_white_space(*filter_label).empty() ? *filter_label : default_filter_name;
    for (auto extension : explorer_extensions)
        filter.extensions.emplace_back(extension);
    framework::OpenDialog dialog;
    dialog.filters = { std::move(filter) };
    dialog.multiple = true;
    Json chosen = Json::array();
    auto paths = framework::wait_for_open_dialog(backend, label, std::move(dialog));
    if (!paths)
        return chosen;
    for (const auto& path : *paths) {
        if (!is_local_path(path))
            continue;
        explorer_allow_path(state, path);
        chosen.push_back(path);
    }
    return chosen;
}

Result<Json> pick_folder(framework::Backend& backend, const std::string& label, ExplorerState& state)
{
    framework::OpenDialog dialog;
    dialog.directory = true;
    auto paths = framework::wait_for_open_dialog(backend, label, std::move(dialog));
    if (!paths || paths->empty())
        return Json(nullptr);
    const auto& path = paths->front();
    if (!is_local_path(path))
        return Error("READ_FAILED");
    explorer_allow_path(state, path);
    return Json(path);
}

} // namespace qb::explorer
