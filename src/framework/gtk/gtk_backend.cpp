/*
 * Runs the application layer on GTK and WebKitGTK: labelled windows, a URI scheme that serves the
 * pages and carries their command calls, dialogs, and the desktop's open and quit requests.
 * run_loop registers the application, and its first activation builds the web context and then
 * calls `ready`; windows can be created from then on. A command call is checked on the main
 * thread, its body is read on a pool thread, and the call and later its answer return through the
 * main queue. Work that crosses threads carries the window's token and looks the window up again,
 * because it may have closed meanwhile.
 */
#include "framework/gtk/gtk_backend.h"

#include "framework/event_script.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/gtk_dialogs.h"
#include "framework/gtk/main_queue.h"
#include "framework/gtk/menu_bar.h"
#include "framework/gtk/page_bytes.h"
#include "framework/gtk/page_bytes/protocol.h"
#include "framework/gtk/request_body.h"
#include "framework/gtk/scheme_response.h"
#include "framework/gtk/web_window.h"
#include "framework/headless/scripted_dialogs.h"
#include "framework/instance_lock.h"
#include "framework/ipc_request.h"
#include "framework/page_assets.h"
#include "runtime/thread_pool.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <map>

namespace qb::framework::gtk {

namespace {

// The backend is its own listener: windows report to it as WindowListener and menu items as
// MenuActions. Its fields have no lock; other threads go through the queue and leave the rest to
// the main thread.
class GtkBackend final : public Backend, private WindowListener, private MenuActions {
public:
    explicit GtkBackend(GtkBackendOptions options)
        : m_options(std::move(options))
        , m_queue(MainQueue::create())
        , m_dialogs([this](std::string_view label) {
            // Looked up by label on each call, so no window pointer is kept; a label without a
            // window gives null.
            auto* window = find(label);
            return window ? window->window() : nullptr;
        })
    {
#ifdef QB_TEST_BUILD
        if (!m_options.dialog_answers.empty())
            m_scripted_dialogs = std::make_unique<ScriptedDialogs>(m_options.dialog_answers);
#else
        // Switched off here for builds without test support, so the automation checks in
        // create_window and run_loop need no build condition of their own.
        m_options.automation = false;
#endif
    }

    ~GtkBackend() override
    {
        // Closed before the windows go, because queued jobs hold a bare `this` and look windows up
        // through it.
        m_queue->close();
        m_windows.clear();
        m_released.clear();
        // The signal sources carry `this` as their data and stay installed after firing, so they
        // must be removed before the object is gone.
        for (unsigned source : m_signal_sources)
            g_source_remove(source);
    }

    void attach(BackendHost& host) override
    {
        // Not owned. It must be set before the loop runs, since events are passed on without a
        // null check.
        m_host = &host;
    }

    Result<void> create_window(const WindowConfig& config) override
    {
        if (m_windows.contains(config.label))
            return Error("a window labelled '" + config.label + "' already exists");
        // The context appears with the first activation. Before that there is no page scheme and
        // no bridge script to give a window.
        if (!m_context)
            return Error("the event loop is not running");
        // Each window gets a menu bar of its own, as a GTK widget can have only one parent;
        // without a stored menu it gets none.
        WebWindowSetup setup { config, m_context.get(), m_bridge_script, m_options.window_state_dir,
            m_options.automation, m_menu ? build_menu_bar(*m_menu, *this) : nullptr, m_options.print_to_pdf };
        auto window = std::make_unique<WebWindow>(std::move(setup), static_cast<WindowListener&>(*this));
        window->show();
        m_windows.emplace(config.label, std::move(window));
        return {};
    }

    bool has_window(std::string_view label) const override
    {
        return find(label) != nullptr;
    }

    void close_window(std::string_view label) override
    {
        if (auto* window = find(label))
            window->request_close();
    }

    void destroy_window(std::string_view label) override
    {
        if (auto* window = find(label))
            window->destroy();
    }

    void show_window(std::string_view label) override
    {
        if (auto* window = find(label))
            window->present();
    }

    void set_window_title(std::string_view label, std::string_view title) override
    {
        if (auto* window = find(label))
            window->set_title(std::string(title));
    }

    Result<void> set_menu(const MenuModel& menu) override
    {
        // The icon is checked before anything changes, so a refused model leaves both the stored
        // menu and the bars on screen as they were.
        if (auto icon = check_about_icon(menu.about); !icon)
            return Error("Could not build the application menu: " + icon.error().message);
        // Kept as a copy, from which create_window builds the bar of each later window.
        m_menu = menu;
        for (auto& [label, window] : m_windows)
            window->set_menu_bar(build_menu_bar(menu, *this));
        return {};
    }

    Result<void> deliver_event(std::string_view label, std::string_view event, const Json& payload) override
    {
        auto* window = find(label);
        if (!window)
            return Error("no window labelled '" + std::string(label) + "'");
        // Success means that the window was found and given the script, not that the page listened
        // to the event.
        window->run_script(event_dispatch_script(event, payload));
        return {};
    }

    std::vector<std::string> window_labels() const override
    {
        std::vector<std::string> labels;
        for (const auto& [label, window] : m_windows)
            labels.push_back(label);
        return labels;
    }

    bool post(std::function<void()> job) override
    {
        return m_queue->post(std::move(job));
    }

    int run_loop(std::function<void()> ready) override;

    void quit_loop(int code) override
    {
        // Stored first, because run_loop returns this field once g_application_quit has ended the
        // run. A second call replaces the code.
        m_exit_code = code;
        // From here on the loop is ending, so the queue is closed before GTK is told to quit.
        m_queue->close();
        if (m_app)
            g_application_quit(G_APPLICATION(m_app.get()));
    }

    Dialogs* dialogs() override
    {
        // Set only when a test build was given prepared answers; these then replace the native
        // dialogs altogether.
        if (m_scripted_dialogs)
            return m_scripted_dialogs.get();
        return &m_dialogs;
    }
    void run_plugin(
        const std::string& label, const std::string& operation, const Json& arguments, Responder responder) override;

private:
    WebWindow* find(std::string_view label) const
    {
        auto found = m_windows.find(label);
        return found == m_windows.end() ? nullptr : found->second.get();
    }

    WebWindow* find(WebKitWebView* view) const
    {
        for (const auto& [label, window] : m_windows) {
            if (window->view() == view)
                return window.get();
        }
        return nullptr;
    }

    // Windows are told apart by their token: a view's address may be reused.
    WebWindow* find_by_token(const std::string& token) const
    {
        for (const auto& [label, window] : m_windows) {
            if (window->token() == token)
                return window.get();
        }
        return nullptr;
    }

    WebWindow* active_window() const
    {
        // With no window active, as when another program has the focus, this gives null and the
        // menu actions below do nothing.
        for (const auto& [label, window] : m_windows) {
            if (window->window() && gtk_window_is_active(window->window()))
                return window.get();
        }
        return nullptr;
    }

    // WindowListener
    void window_event(WindowEvent& event) override
    {
        m_host->on_window_event(event);
    }

    void window_destroyed(WebWindow& window) override
    {
        auto found = m_windows.find(window.label());
        // A label whose entry is already gone is ignored, so one window is not reported as
        // destroyed twice.
        if (found == m_windows.end())
            return;
        // Released later: this runs inside the window's own signal handler.
        m_released.push_back(std::move(found->second));
        // Erased before the event goes out, so a handler already sees the label as free and may
        // create a window under it. `window` itself stays valid through m_released. If the handler
        // does open another window, the map is not empty below and no exit is requested.
        m_windows.erase(found);
        // When the loop is ending and the job does not run, run_loop or the destructor empties the
        // list instead.
        post([this] { m_released.clear(); });
        WindowEvent event { window.label(), WindowEvent::Kind::destroyed };
        m_host->on_window_event(event);
        // As everywhere on the desktop: closing the last window asks to quit.
        if (m_windows.empty())
            request_exit();
    }

    // MenuActions
    void request_exit() override
    {
        // This only asks, and carries no code: the loop goes on until something calls quit_loop().
        ExitRequest request;
        m_host->on_exit_requested(request);
    }
    void editing_command(const char* command) override
    {
        if (auto* window = active_window())
            webkit_web_view_execute_editing_command(window->view(), command);
    }
    void minimize() override
    {
        if (auto* window = active_window())
            gtk_window_iconify(window->window());
    }
    void close_active_window() override
    {
        if (auto* window = active_window())
            window->request_close();
    }
    GtkWindow* parent_window() override
    {
        auto* window = active_window();
        return window ? window->window() : nullptr;
    }

    void start(std::function<void()>& ready);
    void create_web_context();
    void handle_scheme_request(WebKitURISchemeRequest* request);
    std::function<Result<Bytes>()> body_reader(
        WebWindow& window, WebKitURISchemeRequest* request, std::map<std::string, std::string>& headers);
    void dispatch_call(
        std::shared_ptr<WebKitURISchemeRequest> request, const std::string& token, IpcTransport transport);
    void answer_later(std::shared_ptr<WebKitURISchemeRequest> request, const std::string& token, Answer answer,
        std::shared_ptr<const SealedBytes> shared);
    int forward_to_running_instance();

    static void on_activate(GApplication*, gpointer self);
    static void on_open(GApplication*, GFile** files, gint count, gchar*, gpointer self);
    static gboolean on_quit_signal(gpointer self);
#ifdef QB_TEST_BUILD
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
    static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer self);
#endif

    GtkBackendOptions m_options;
    // Shared with the closures on pool threads, so they can still call post() on it when the
    // backend is already gone.
    std::shared_ptr<MainQueue> m_queue;
    GtkDialogs m_dialogs;
    std::unique_ptr<ScriptedDialogs> m_scripted_dialogs; // test builds only
    BackendHost* m_host = nullptr;
    GObjectPtr<GtkApplication> m_app;
    GObjectPtr<WebKitWebContext> m_context;
    // Read from the page resources by create_web_context and given to each new window.
    std::string m_bridge_script;
    std::optional<MenuModel> m_menu;
    // The transparent comparison lets a string_view be looked up without building a string. It
    // also keeps the labels sorted, which is the order of window_labels().
    std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> m_windows;
    // Windows already out of the map but still on the call stack of their own signal handler;
    // emptied by a later job.
    std::vector<std::unique_ptr<WebWindow>> m_released;
    std::vector<unsigned> m_signal_sources;
    // Held from run_loop until the first activation, which moves it out and calls it.
    std::function<void()> m_ready;
    UniqueFd m_instance_lock;
    // Empty when the extension could not be installed; dispatch_call then makes no memory files.
    std::optional<page_bytes::InstalledExtension> m_page_bytes;
    bool m_started = false;
    int m_exit_code = 0;
};

int GtkBackend::run_loop(std::function<void()> ready)
{
    GApplicationFlags flags = G_APPLICATION_HANDLES_OPEN;
    // Automation runs start independently, even while another instance is open, so they do not
    // forward their documents to it.
    if (m_options.automation)
        flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
    m_app = adopt(gtk_application_new(m_options.application_id.c_str(), flags));
    GError* error = nullptr;
    // Registered by hand ahead of g_application_run, because only a registered application knows
    // whether it is the first instance or a remote one.
    if (!g_application_register(G_APPLICATION(m_app.get()), nullptr, &error)) {
        // Without a session bus GApplication cannot keep us unique; a second
        // full instance would sweep a running job's token files and write
        // the same vault. A lock file takes its place (automation runs are
        // not unique on purpose).
        g_clear_error(&error);
        if (!m_options.automation && !m_options.instance_lock_dir.empty()) {
            auto lock = hold_instance_lock(m_options.instance_lock_dir);
            if (!lock.ok()) {
                std::fprintf(stderr, "%s\n", lock.error().message.c_str());
                std::fflush(stderr);
                return 1;
            }
            m_instance_lock = std::move(lock).value();
        }
    }
    // Another instance owns the application id: pass the documents to it and end, without calling
    // `ready` or opening a window here.
    if (g_application_get_is_remote(G_APPLICATION(m_app.get())))
        return forward_to_running_instance();

    m_ready = std::move(ready);
    g_signal_connect(m_app.get(), "activate", G_CALLBACK(on_activate), this);
    g_signal_connect(m_app.get(), "open", G_CALLBACK(on_open), this);
    // GLib delivers these from the main loop and not inside the raw signal handler, so the
    // callback may run ordinary code.
    m_signal_sources.push_back(g_unix_signal_add(SIGTERM, on_quit_signal, this));
    m_signal_sources.push_back(g_unix_signal_add(SIGINT, on_quit_signal, this));
    // Keeps the run going while no window is registered with the application; without a hold or
    // such a window g_application_run would return. quit_loop ends it despite the hold.
    g_application_hold(G_APPLICATION(m_app.get()));

    // Only the program name: the launch arguments are the application's to
    // read, never reported a second time as opened documents.
    std::string program = m_options.argv.empty() ? "quillbox" : m_options.argv.front();
    // With a count of 1 GApplication sees no files and activates. Started as `quillbox a.eml`, the
    // loop gets just `quillbox`, and a.eml stays in m_options.argv.
    char* argv[] = { program.data(), nullptr };
    g_application_run(G_APPLICATION(m_app.get()), 1, argv);

    // The queue goes first, so that jobs do not meet windows being torn down; then the windows,
    // and after them the page extension, while the web context still exists.
    m_queue->close();
    m_windows.clear();
    m_released.clear();
    m_page_bytes.reset();
    return m_exit_code;
}

int GtkBackend::forward_to_running_instance()
{
    std::vector<GFile*> files;
    // Starts at 1 to skip the program name. Relative paths are resolved against this process's
    // working directory, which the running instance need not share, and URIs are accepted too. For
    // `quillbox a.eml b.eml` the list holds two files.
    for (std::size_t i = 1; i < m_options.argv.size(); ++i)
        files.push_back(g_file_new_for_commandline_arg(m_options.argv[i].c_str()));
    // Without files a plain activation is sent, which makes the running instance bring its main
    // window forward.
    if (files.empty())
        g_application_activate(G_APPLICATION(m_app.get()));
    else
        g_application_open(G_APPLICATION(m_app.get()), files.data(), static_cast<gint>(files.size()), "");
    for (GFile* file : files)
        g_object_unref(file);
    return 0;
}

void GtkBackend::on_activate(GApplication*, gpointer data)
{
    auto& self = *static_cast<GtkBackend*>(data);
    if (self.m_started) {
        // Another launch without files: bring the main window forward.
        if (auto* main = self.find("main"))
            main->present();
        return;
    }
    // Set before the set-up begins, so a later activation takes the branch above and neither the
    // context nor `ready` is run again.
    self.m_started = true;
    self.create_web_context();
    // Moved out before the call, so what the callback captured is released when this function
    // ends.
    auto ready = std::move(self.m_ready);
    ready();
}

void GtkBackend::on_open(GApplication* application, GFile** files, gint count, gchar*, gpointer data)
{
    auto& self = *static_cast<GtkBackend*>(data);
    // Documents may arrive before any activation. Starting first lets `ready` finish before the
    // host hears of them.
    if (!self.m_started)
        on_activate(application, data);
    OpenedEvent event;
    for (gint i = 0; i < count; ++i) {
        // g_file_get_uri returns a new string, which GCharPtr frees. A local path becomes a file
        // URI, so the host gets URLs throughout.
        GCharPtr uri(g_file_get_uri(files[i]));
        if (uri)
            event.urls.emplace_back(uri.get());
    }
    self.m_host->on_opened(event);
}

gboolean GtkBackend::on_quit_signal(gpointer data)
{
    static_cast<GtkBackend*>(data)->request_exit();
    // Keeps the source installed: if the exit request is prevented, the next signal must still ask
    // again.
    return G_SOURCE_CONTINUE;
}

void GtkBackend::create_web_context()
{
    // The resources have to be registered before the bridge script can be read from them.
    register_page_resources();
    m_bridge_script = resource_text(bridge_resource);

    auto data_dir = m_options.website_data_dir.string();
    auto cache_dir = (m_options.website_data_dir / "cache").string();
    // The cache goes below the data folder, so one option places everything the pages store. The
    // context takes its own reference to the manager, and the local one is dropped at the end of
    // this function.
    auto manager = adopt(webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
    m_context = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    // Without the extension, byte answers take the slower scheme response.
    auto extension = page_bytes::InstalledExtension::install(m_context.get());
    if (extension.ok())
        m_page_bytes = std::move(extension.value());
    else
        std::fprintf(stderr, "large byte answers go the slow way: %s\n", extension.error().message.c_str());

    // A lambda without captures converts to the C callback, so `this` travels as user data. It is
    // not owned by the registration, hence the null destroy function.
    webkit_web_context_register_uri_scheme(
        m_context.get(), std::string(page_scheme).c_str(),
        [](WebKitURISchemeRequest* request, gpointer self) {
            static_cast<GtkBackend*>(self)->handle_scheme_request(request);
        },
        this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context.get());
    // Lets WebKit treat the pages as secure content although their scheme is not https.
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(page_scheme).c_str());
    // fetch() and module workers need a CORS-enabled scheme.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(page_scheme).c_str());

#ifdef QB_TEST_BUILD
    if (m_options.automation) {
        webkit_web_context_set_automation_allowed(m_context.get(), TRUE);
        g_signal_connect(m_context.get(), "automation-started", G_CALLBACK(on_automation_started), this);
    }
#endif
}

#ifdef QB_TEST_BUILD
void GtkBackend::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self)
{
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "quillbox");
    webkit_automation_session_set_application_info(session, info);
    // The session holds its own reference to the information, so ours is given back.
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), self);
}

// The driver's browsing context is the main window's view (else any window's).
WebKitWebView* GtkBackend::on_automation_view(WebKitAutomationSession*, gpointer data)
{
    auto& self = *static_cast<GtkBackend*>(data);
    if (auto* main = self.find("main"))
        return main->view();
    // Without a main window this is the first label in sorted order; with no window at all the
    // driver gets no view.
    return self.m_windows.empty() ? nullptr : self.m_windows.begin()->second->view();
}
#endif

void GtkBackend::handle_scheme_request(WebKitURISchemeRequest* request)
{
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // The address is checked before the path is used, for page files and command calls alike. A
    // request without a URI or path ends here too.
    if (!uri || !path || !is_in_app_page(uri)) {
        refuse_request(request, 404, "not found");
        return;
    }
    // Page files need neither a known window nor a token; everything below concerns command calls.
    if (!is_ipc_path(path)) {
        answer_page_file(request, path);
        return;
    }
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    WebWindow* window = find(view);
    const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
    // The address asked for was checked above; this checks the page shown in the asking view,
    // which must be an in-app page and belong to one of our windows.
    if (!window || !page || !is_in_app_page(page)) {
        refuse_request(request, 403, "request refused: not an application page");
        return;
    }
    // The body starts empty and is filled in once the pool thread has read it.
    IpcTransport transport { webkit_uri_scheme_request_get_http_method(request), path, request_headers(request), {} };
    // Checked before the body is read, so a stranger cannot make us read 1 GiB.
    if (!ipc_token_matches(transport.headers, window->token())) {
        refuse_request(request, 403, "request refused: not sent by this window's bridge");
        return;
    }
    // Must come before `transport` is moved into the job, because it may take a header out of it.
    auto read_body = body_reader(*window, request, transport.headers);
    if (!read_body) {
        refuse_request(request, 403, "request refused: no such body handed over");
        return;
    }
    // WebKit lends the request for this callback only. Our own reference keeps it alive through
    // the read and until the command answers, which may be much later.
    std::shared_ptr<WebKitURISchemeRequest> kept(static_cast<WebKitURISchemeRequest*>(g_object_ref(request)),
        [](WebKitURISchemeRequest* r) { g_object_unref(r); });
    // Reading can block, so it happens on the pool. The job takes the token and not the window,
    // which may close meanwhile, and its own share of the queue; `this` is used only inside the
    // job posted back to the main thread.
    runtime::blocking().spawn([queue = m_queue, this, kept, token = window->token(), read_body = std::move(read_body),
                                  transport = std::move(transport)]() mutable {
        auto bytes = read_body();
        queue->post([this, kept, token, transport = std::move(transport), bytes = std::move(bytes)]() mutable {
            if (!bytes.ok()) {
                // A failed read is answered as a rejected command, so the page's call fails with
                // the text, unlike the 403 refusals given before the read.
                answer_command(kept.get(), Answer::rejected(bytes.error().message));
                return;
            }
            transport.body = std::move(bytes.value());
            dispatch_call(kept, token, std::move(transport));
        });
    });
}

// How the request's body is read on a pool thread: the body its page handed
// over beside it (the header naming it is taken out), or the request's own
// stream. Empty when the named body is not there.
std::function<Result<Bytes>()> GtkBackend::body_reader(
    WebWindow& window, WebKitURISchemeRequest* request, std::map<std::string, std::string>& headers)
{
    auto named = headers.find(page_bytes::handed_body_header);
    if (named != headers.end()) {
        // Looked up now, on the main thread, so that an unknown body is refused before a pool
        // thread is used. The result is moved out of the window, and the closure then needs no
        // window.
        auto handed = window.handed_bodies().claim(named->second);
        headers.erase(named);
        if (!handed)
            return nullptr;
        // Shared so that the closure can be copied, as std::function requires, while the bytes are
        // held once.
        return
            [body = std::make_shared<SealedBytes>(std::move(*handed))] { return page_bytes::read_handed_body(*body); };
    }
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    // The closure owns the stream reference that WebKit returned and gives it up after the read,
    // so it may run only once. The stream is null when the request has no body.
    return [stream] {
        auto bytes = read_request_body(stream, max_request_body_bytes);
        if (stream)
            g_object_unref(stream);
        return bytes;
    };
}

void GtkBackend::dispatch_call(
    std::shared_ptr<WebKitURISchemeRequest> request, const std::string& token, IpcTransport transport)
{
    // Time has passed since the request came in, so the window is found again by its token; from
    // here to the end everything runs in one go on the main thread.
    WebWindow* window = find_by_token(token);
    if (!window)
        return; // the window closed while the body was read
    auto parsed = parse_ipc_request(std::move(transport), window->token());
    if (!parsed.ok()) {
        refuse_request(request.get(), 403, parsed.error().message);
        return;
    }
    // Large byte answers go into a memory file on the answering thread, not
    // on the main thread.
    Responder responder([queue = m_queue, this, request, token, sharing = m_page_bytes.has_value()](Answer answer) {
        // Runs on whichever thread answers, so it uses the copied flag and not m_page_bytes. A
        // null result means that the answer goes the ordinary way.
        auto shared = sharing ? page_bytes::share_large_bytes(answer) : nullptr;
        queue->post([this, request, token, answer = std::move(answer), shared]() mutable {
            answer_later(request, token, std::move(answer), std::move(shared));
        });
    });
    // The label comes from the window found by token, not from anything in the request; the host
    // decides by it what the call may reach.
    m_host->on_ipc_request(window->label(), std::move(parsed.value()), std::move(responder));
}

void GtkBackend::answer_later(std::shared_ptr<WebKitURISchemeRequest> request, const std::string& token, Answer answer,
    std::shared_ptr<const SealedBytes> shared)
{
    // The answer of a window that is gone has nobody to read it.
    WebWindow* window = find_by_token(token);
    if (!window)
        return;
    // Answers that were not put into a memory file go straight into the scheme response.
    if (!shared) {
        answer_command(request.get(), std::move(answer));
        return;
    }
    // The callback may come after this function has returned, so it holds the request and the
    // bytes itself and checks the token once more. With an id the response names bytes the page
    // already has; without one the same bytes are sent in the response.
    page_bytes::hand_to_page(window->view(), *shared, [this, request, token, shared](std::optional<std::string> id) {
        if (!find_by_token(token))
            return;
        if (id)
            answer_page_bytes(request.get(), *id);
        else
            answer_shared_bytes(request.get(), *shared);
    });
}

namespace {

std::string user_folder(GUserDirectory which)
{
    // GLib gives null for a folder the user has not configured, which becomes an empty string. The
    // text belongs to GLib and is copied, not freed.
    const char* folder = g_get_user_special_dir(which);
    return folder ? folder : "";
}

std::string text_argument(const Json& arguments, const char* key)
{
    // A missing key and a value that is not a string both give an empty text, so a title may be
    // cleared this way but no call fails.
    auto found = arguments.find(key);
    return found != arguments.end() && found->is_string() ? found->get<std::string>() : std::string();
}

} // namespace

void GtkBackend::run_plugin(
    const std::string& label, const std::string& operation, const Json& arguments, Responder responder)
{
    WebWindow* window = find(label);
    // Checked for every operation, even the folder queries that do not use the window.
    if (!window) {
        std::move(responder).reject("no window labelled '" + label + "'");
        return;
    }
    if (operation == "window|set_focus") {
        window->present();
    } else if (operation == "window|toggle_maximize") {
        window->toggle_maximize();
    } else if (operation == "window|set_title") {
        window->set_title(text_argument(arguments, "title"));
    } else if (operation == "window|close") {
        // After the answer: the close may destroy the page that waits for it.
        post([this, label] { close_window(label); });
    } else if (operation == "clipboard|write_text") {
        std::string text = text_argument(arguments, "text");
        // The length counts UTF-8 bytes and not characters: the one letter é is passed as 2.
        gtk_clipboard_set_text(
            gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), static_cast<gint>(text.size()));
    } else if (operation == "webview|print") {
        // The print dialog runs its own loop; it starts after the answer.
        post([this, label] {
            if (auto* target = find(label))
                target->print();
        });
    } else if (operation == "path|home_dir") {
        // Operations with a value answer and return at once, because the responder is used up by
        // its answer and must not reach the common one at the end.
        std::move(responder).resolve(g_get_home_dir());
        return;
    } else if (operation == "path|document_dir") {
        std::move(responder).resolve(user_folder(G_USER_DIRECTORY_DOCUMENTS));
        return;
    } else if (operation == "path|download_dir") {
        std::move(responder).resolve(user_folder(G_USER_DIRECTORY_DOWNLOAD));
        return;
    } else {
        std::move(responder).reject("Command " + operation + " not found");
        return;
    }
    // Shared answer of the operations that have no value to report: the page gets null.
    std::move(responder).resolve(nullptr);
}

} // namespace

std::unique_ptr<Backend> make_gtk_backend(GtkBackendOptions options)
{
    return std::make_unique<GtkBackend>(std::move(options));
}

} // namespace qb::framework::gtk
