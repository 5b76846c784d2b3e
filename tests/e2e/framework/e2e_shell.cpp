// A small program on the real GTK backend for the end-to-end tests of the
// web-view layer: the main window with the placeholder page and its commands:
// "echo" (answers its arguments, or its raw body as bytes), "byte_count"
// (answers the length of its raw body), "fill_bytes" {len, seed} (answers
// `len` bytes, byte i being (seed + i) mod 256), "emit_to_main" (sends an
// event to the main page) and "confirm_quit" (ends the program with status 0,
// as the application's command of that name does, so that a test ends both
// alike).
#include "framework/application.h"
#include "framework/gtk/gtk_backend.h"
#include "util/app_dirs.h"

#include <array>
#include <cstdint>
#include <string_view>

using namespace qb;
using namespace qb::framework;

namespace {

bool invoke(Application& app, CommandCall& call)
{
    if (call.command == "echo") {
        if (auto* raw = std::get_if<RawBody>(&call.body))
            std::move(call.responder).resolve_bytes(raw->bytes);
        else
            std::move(call.responder).resolve(std::get<Json>(call.body));
        return true;
    }
    if (call.command == "byte_count") {
        auto* raw = std::get_if<RawBody>(&call.body);
        std::move(call.responder).resolve(raw ? raw->bytes.size() : 0);
        return true;
    }
    if (call.command == "fill_bytes") {
        const auto& arguments = std::get<Json>(call.body);
        Bytes bytes(arguments.value("len", std::size_t { 0 }));
        auto seed = arguments.value("seed", std::size_t { 0 });
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(seed + i);
        std::move(call.responder).resolve_bytes(std::move(bytes));
        return true;
    }
    if (call.command == "emit_to_main") {
        auto sent = app.emit_to("main", "e2e-event", std::get<Json>(call.body));
        std::move(call.responder).resolve(sent.ok());
        return true;
    }
    if (call.command == "confirm_quit") {
        std::move(call.responder).resolve(app.exit(0).ok());
        return true;
    }
    return false;
}

// The shell's one window: every command name and the event operations.
constexpr std::array<std::string_view, 2> operations { "event|emit", "event|emit_to" };
constexpr std::array windows { WindowCapabilities {
    .label = "main", .all_commands = true, .plugin_operations = operations } };

} // namespace

int main(int argc, char** argv)
{
    gtk::GtkBackendOptions options;
    options.argv.assign(argv, argv + argc);
    for (int i = 1; i < argc; ++i)
        options.automation = options.automation || std::string_view(argv[i]) == "--automation";
    options.website_data_dir = app_data_dir() / "webkit";
    options.window_state_dir = app_data_dir();

    Application::Handlers handlers;
    handlers.invoke = invoke;
    handlers.setup = [](Application& app) -> Result<void> {
        WindowConfig main { "main", "index.html", "Quillbox", 900, 640, 760, 540, 1200, 900 };
        return app.create_window(main);
    };
    Application app(gtk::make_gtk_backend(std::move(options)), std::move(handlers), windows);
    return app.run();
}
