#include "shell/shell.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "shell/assembly.h"
#include "shell/gtk/gtk_plugins.h"
#include "shell/gtk/shell_state.h"
#include "shell/ipc.h"
#include "vonta_version.h"

namespace vonta::shell {
namespace {

constexpr int kSetupFailureStatus = 101;

[[noreturn]] void end_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Straight to the system: nothing of the program (the engine above all)
    // is torn down, so a command still running on the command thread, inside
    // ONNX Runtime or waiting for eSpeak NG, meets no destroyed state. Its
    // eSpeak NG ends with the process, and a save cut short has not yet
    // replaced the file it was writing.
    _exit(status);
}

// The answers to the page's calls go on from here, on the window's thread, in
// the order they were posted (sources of one priority run in the order
// added).
void post_to_main_loop(std::function<void()> task) {
    using Task = std::function<void()>;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<Task*>(data))();
            return G_SOURCE_REMOVE;
        },
        new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
}

[[noreturn]] void setup_failed(const std::string& description) {
    std::fprintf(stderr, "Failed to setup app: %s\n", description.c_str());
    end_process(kSetupFailureStatus);
}

std::string folder_of_identifier(const char* base, const std::string& identifier) {
    char* path = g_build_filename(base, identifier.c_str(), nullptr);
    std::string result = path;
    g_free(path);
    return result;
}

Result<void> make_folder(const std::string& path) {
    if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
        return fail("cannot create " + path + ": " + platform::error_text(errno));
    }
    return {};
}

bool under_automation() { return platform::get_env("WEBKIT_INSPECTOR_SERVER").has_value(); }

WebKitWebView* on_automation_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<ShellState*>(data)->web_view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* state = static_cast<ShellState*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, state->context.config.product_name.c_str());
    webkit_application_info_set_version(info, kVersionMajor, kVersionMinor, kVersionPatch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_web_view), state);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri == nullptr || !is_local_page_uri(uri)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;
}

// Reading the clipboard is the one permission the page of our own origin
// gets (Paste itself reads it through the shell, which takes every text
// form). Everything else (and any other page) stays denied, as WebKit would
// do with no handler at all.
gboolean on_permission_request(WebKitWebView* web_view, WebKitPermissionRequest* request, gpointer) {
    const char* uri = webkit_web_view_get_uri(web_view);
    const bool own_page = uri != nullptr && is_local_page_uri(uri);
    if (own_page && WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
        webkit_permission_request_allow(request);
    } else {
        webkit_permission_request_deny(request);
    }
    return TRUE;
}

void on_window_destroyed(GtkWidget*, gpointer) { end_process(0); }

void on_web_view_close(WebKitWebView*, gpointer data) {
    gtk_widget_destroy(GTK_WIDGET(static_cast<ShellState*>(data)->window));
}

GdkPixbuf* window_icon(const config::WindowIcon& icon) {
    if (icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) return nullptr;
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    g_bytes_unref(bytes);
    return pixbuf;
}

Result<void> create_web_context(ShellState& state) {
    const std::string& identifier = state.context.config.identifier;
    const std::string data_folder = folder_of_identifier(g_get_user_data_dir(), identifier);
    const std::string cache_folder = folder_of_identifier(g_get_user_cache_dir(), identifier);
    if (auto made = make_folder(data_folder); !made) return made;
    if (auto made = make_folder(cache_folder); !made) return made;
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_folder.c_str(), "base-cache-directory", cache_folder.c_str(), nullptr);
    state.web_context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    if (state.web_context == nullptr) return fail("cannot create the web context");

    // The driver that starts the program for tests announces itself this way;
    // without it, no remote control of the page is possible.
    if (under_automation()) {
        webkit_web_context_set_automation_allowed(state.web_context, TRUE);
        g_signal_connect(state.web_context, "automation-started", G_CALLBACK(on_automation_started), &state);
    }
    register_schemes(state);
    return {};
}

Result<void> create_window(ShellState& state) {
    const config::WindowConfig& config = *state.window_config;
    state.content_manager = webkit_user_content_manager_new();
    install_bridge(state);
    install_clipboard_channel(state);
    state.web_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", state.web_context,
                                                  "user-content-manager", state.content_manager,
                                                  "is-controlled-by-automation", under_automation(), nullptr));
    if (state.web_view == nullptr) return fail("cannot create the web view");
    WebKitSettings* settings = webkit_web_view_get_settings(state.web_view);
    webkit_settings_set_enable_javascript(settings, !config.javascript_disabled);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // Composited (GL) drawing shows a blank window where no GPU is usable, as
    // under a virtual X server; the page is light enough to draw without it.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(state.web_view, "decide-policy", G_CALLBACK(on_decide_policy), &state);
    g_signal_connect(state.web_view, "close", G_CALLBACK(on_web_view_close), &state);
    g_signal_connect(state.web_view, "permission-request", G_CALLBACK(on_permission_request), nullptr);

    state.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(state.window, config.title.c_str());
    gtk_window_set_default_size(state.window, static_cast<int>(config.width), static_cast<int>(config.height));
    if (config.min_width || config.min_height) {
        GdkGeometry hints{};
        hints.min_width = static_cast<int>(config.min_width.value_or(0));
        hints.min_height = static_cast<int>(config.min_height.value_or(0));
        gtk_window_set_geometry_hints(state.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(state.window, config.resizable);
    gtk_window_set_decorated(state.window, config.decorations);
    gtk_window_set_keep_above(state.window, config.always_on_top);
    if (config.center) gtk_window_set_position(state.window, GTK_WIN_POS_CENTER);
    gtk_container_add(GTK_CONTAINER(state.window), GTK_WIDGET(state.web_view));
    g_signal_connect(state.window, "destroy", G_CALLBACK(on_window_destroyed), &state);

    const std::string address = std::string(kPageOrigin) + "/" + config.url;
    webkit_web_view_load_uri(state.web_view, address.c_str());
    if (config.visible) gtk_widget_show_all(GTK_WIDGET(state.window));
    if (config.focus) gtk_window_present(state.window);
    return {};
}

}  // namespace

Shell::Shell(std::unique_ptr<ShellState> state) : state_(std::move(state)) {}
Shell::Shell(Shell&&) noexcept = default;
Shell::~Shell() = default;

void Shell::run() {
    ShellState& state = *state_;
    if (auto made = create_web_context(state); !made) setup_failed(made.error());
    if (auto made = create_window(state); !made) setup_failed(made.error());
    gtk_main();
    // The loop ends only through the window's destruction, which ends the
    // process; reaching here means it stopped some other way.
    end_process(0);
}

ShellBuilder& ShellBuilder::plugin(std::unique_ptr<Plugin> plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}

ShellBuilder& ShellBuilder::invoke_handler(bridge::CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

ShellBuilder& ShellBuilder::early_answer(bridge::EarlyAnswer early) {
    early_ = std::move(early);
    return *this;
}

Result<Shell> ShellBuilder::build(config::AppContext context) {
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display (GTK initialisation failed)");

    auto state = std::make_unique<ShellState>();
    state->context = std::move(context);
    ShellState* raw = state.get();
    ShellParts parts;
    parts.plugins = std::move(plugins_);
    parts.window_plugin = window_plugin();
    parts.handler = std::move(handler_);
    parts.early = std::move(early_);
    parts.window = [raw] { return window_handle(raw->window); };
    auto core = assemble_shell(state->context, std::move(parts));
    if (!core) return core.take_error();
    state->window_config = core->window_config;
    state->launch_key = std::move(core->launch_key);
    state->plugins = std::move(core->plugins);
    state->commands = std::move(core->commands);
    state->router = std::move(core->router);
    state->answers = std::make_unique<AnswerDelivery>(post_to_main_loop,
                                                      [raw](const std::string& script, AnswerDelivery::Task done) {
                                                          run_in_page(raw->web_view, script, std::move(done));
                                                      });

    if (auto pixbuf = window_icon(state->context.default_window_icon)) {
        gtk_window_set_default_icon(pixbuf);
        g_object_unref(pixbuf);
    }
    return Shell(std::move(state));
}

}  // namespace vonta::shell
