#include "app/windows.h"

#include "app/navigation.h"

namespace qb::app {

framework::WindowConfig with_link_policies(framework::WindowConfig config)
{
    config.on_navigation = [](const std::string& url) { return navigation_policy(split_url(url)); };
    config.on_new_window = [](const std::string& url) { new_window_policy(split_url(url)); };
    return config;
}

framework::WindowConfig main_window_config()
{
    framework::WindowConfig config;
    config.label = "main";
    config.page = "index.html";
    config.title = "Quillbox";
    config.width = 900;
    config.height = 640;
    config.min_width = 760;
    config.min_height = 540;
    config.max_width = 1200;
    config.max_height = 900;
    return with_link_policies(std::move(config));
}

framework::WindowConfig explorer_window_config()
{
    framework::WindowConfig config;
    config.label = "explorer";
    config.page = "explorer.html";
    config.title = "Quillbox";
    config.width = 1200;
    config.height = 800;
    config.min_width = 900;
    config.min_height = 600;
    return with_link_policies(std::move(config));
}

framework::WindowConfig print_window_config()
{
    framework::WindowConfig config;
    config.label = "print";
    config.page = "print.html";
    config.title = "Quillbox";
    config.width = 900;
    config.height = 700;
    return with_link_policies(std::move(config));
}

} // namespace qb::app
