// What the window can tell of itself, for the core window plug-in.
#include <gtk/gtk.h>

#include "shell/gtk/gtk_plugins.h"
#include "shell/plugins.h"

namespace vonta::shell {
namespace {

// Answers each command from the live GTK window at the moment of the call. Every command replies
// exactly once and returns true; an unknown name replies with not_supported.
class WindowPlugin final : public Plugin {
public:
    std::string_view name() const override { return "window"; }
    bool call(std::string_view command, const nlohmann::json&, const PluginEnv& env, Reply reply) override {
        GtkWindow* window = gtk_window_of(env);
        if (window == nullptr) {
            reply(false, "window not found");
            return true;
        }
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
        // A window that is not yet realized has no GdkWindow, so its state is 0 and every
        // maximized, minimized, fullscreen and on-top query answers false.
        const GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
        // Sizes and positions are multiplied by this factor to give device pixels. For example, an
        // 800×600 window at scale 2 reports 1600×1200.
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
        // The outer size uses the frame extents, which include decorations, when the window is
        // realized; otherwise it falls back to the inner size.
        auto size = [&](bool outer) {
            int w = 0, h = 0;
            if (outer && gdk) {
                GdkRectangle frame;
                gdk_window_get_frame_extents(gdk, &frame);
                w = frame.width, h = frame.height;
            } else {
                gtk_window_get_size(window, &w, &h);
            }
            return nlohmann::json{{"width", w * scale}, {"height", h * scale}};
        };
        // Both inner_position and outer_position use this one value, so they never differ.
        auto position = [&]() {
            int x = 0, y = 0;
            gtk_window_get_position(window, &x, &y);
            return nlohmann::json{{"x", x * scale}, {"y", y * scale}};
        };
        // clang-format off
        if (command == "title") reply(true, gtk_window_get_title(window) ? gtk_window_get_title(window) : "");
        else if (command == "inner_size") reply(true, size(false));
        else if (command == "outer_size") reply(true, size(true));
        else if (command == "inner_position" || command == "outer_position") reply(true, position());
        else if (command == "scale_factor") reply(true, static_cast<double>(scale));
        else if (command == "is_resizable") reply(true, static_cast<bool>(gtk_window_get_resizable(window)));
        else if (command == "is_decorated") reply(true, static_cast<bool>(gtk_window_get_decorated(window)));
        else if (command == "is_visible") reply(true, static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window))));
        else if (command == "is_focused") reply(true, static_cast<bool>(gtk_window_is_active(window)));
        else if (command == "is_maximized") reply(true, (state & GDK_WINDOW_STATE_MAXIMIZED) != 0);
        else if (command == "is_minimized") reply(true, (state & GDK_WINDOW_STATE_ICONIFIED) != 0);
        else if (command == "is_fullscreen") reply(true, (state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
        else if (command == "is_always_on_top") reply(true, (state & GDK_WINDOW_STATE_ABOVE) != 0);
        else if (command == "is_closable" || command == "is_maximizable" || command == "is_minimizable" ||
                 command == "is_enabled")
            reply(true, true);
        else if (command == "get_all_windows") reply(true, nlohmann::json::array({"main"}));
        else if (command == "internal_toggle_maximize") {
            // The toggle relies on the state read at the start of the call. An unrealized window
            // therefore always gets maximize.
            if (state & GDK_WINDOW_STATE_MAXIMIZED) gtk_window_unmaximize(window);
            else gtk_window_maximize(window);
            reply(true, nullptr);
        } else if (command == "theme") {
            gboolean dark = FALSE;
            // Reads GTK's dark-theme preference from the default settings. When it is unset
            // (FALSE), the answer is "light".
            g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
            reply(true, dark ? "dark" : "light");
        } else {
            // Unknown commands still count as handled, because the refusal goes back through
            // reply.
            reply(false, not_supported(name(), command));
        }
        // clang-format on
        return true;
    }
};

}  // namespace

std::unique_ptr<Plugin> window_plugin() { return std::make_unique<WindowPlugin>(); }

}  // namespace vonta::shell
