/*
 * Builds the configurations of the three windows as plain values; creating a window from one is
 * left to the caller. Each builder passes its settings through with_link_policies, so a window
 * added here needs the same wrapper to have its links judged by the navigation policies.
 */
#include "app/windows.h"

#include "app/navigation.h"

namespace qb::app {

framework::WindowConfig with_link_policies(framework::WindowConfig config)
{
    // Both assignments replace callbacks already set in config. This one hands the policy's answer
    // back to the framework, the next returns nothing.
    config.on_navigation = [](const std::string& url) { return navigation_policy(split_url(url)); };
    config.on_new_window = [](const std::string& url) { new_window_policy(split_url(url)); };
    return config;
}

framework::WindowConfig main_window_config()
{
    return with_link_policies({ .label = "main",
        .page = "index.html",
        .title = "Quillbox",
        .width = 900,
        .height = 640,
        .min_width = 760,
        .min_height = 540,
        .max_width = 1200,
        .max_height = 900 });
}

framework::WindowConfig explorer_window_config()
{
    return with_link_policies({ .label = "explorer",
        .page = "explorer.html",
        .title = "Quillbox",
        .width = 1200,
        .height = 800,
        .min_width = 900,
        .min_height = 600 });
}

framework::WindowConfig print_window_config()
{
    return with_link_policies(
        { .label = "print", .page = "print.html", .title = "Quillbox", .width = 900, .height = 700 });
}

} // namespace qb::app
