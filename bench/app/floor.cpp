// The start-up floor: the least a GTK + WebKitGTK program does to paint a page
// from our page scheme. One window, one web view, one static page answered
// from memory; no application layer, no page bundle, no set-up. The start-up
// benchmark measures it beside the application, so that what our start-up
// adds shows as the difference.
//
// "--automation" lets WebKitWebDriver drive it, as it does the application.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string_view>

namespace {

constexpr const char* page_scheme = "qbapp";
constexpr const char* page_uri = "qbapp://localhost/index.html";
constexpr std::string_view page
    = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Quillbox</title></head>"
      "<body><h1>Quillbox</h1><p>Back up, archive and migrate your mail.</p></body></html>";

void answer_page(WebKitURISchemeRequest* request, gpointer)
{
    GInputStream* body = g_memory_input_stream_new_from_data(page.data(), static_cast<gssize>(page.size()), nullptr);
    webkit_uri_scheme_request_finish(request, body, static_cast<gint64>(page.size()), "text/html");
    g_object_unref(body);
}

WebKitWebView* automation_view(WebKitAutomationSession*, gpointer view)
{
    return WEBKIT_WEB_VIEW(view);
}

void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view)
{
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "quillbox");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), view);
}

} // namespace

int main(int argc, char** argv)
{
    bool automation = false;
    for (int i = 1; i < argc; ++i)
        automation = automation || std::strcmp(argv[i], "--automation") == 0;
    gtk_init(&argc, &argv);

    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, page_scheme, answer_page, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context), page_scheme);

    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation", automation, nullptr));
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(automation_started), view);
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Quillbox");
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 640);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    // A close of the page (the driver's, at a session's end) closes the window.
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
    webkit_web_view_load_uri(view, page_uri);
    gtk_widget_show_all(window);

    gtk_main();
    return 0;
}
