// The fixed description of the desktop program that the shell reads once at
// start-up: identity, the one window, build and packaging settings, package
// information, the default window icon, the page files and the capability.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/capability.h"
#include "config/page_assets.h"

namespace vonta::config {

struct WindowConfig {
    std::string label;
    std::string url;
    std::string title;
    double width = 800;
    double height = 600;
    std::optional<double> min_width, min_height, max_width, max_height;
    std::optional<double> x, y;
    bool create = true, resizable = true, maximizable = true, minimizable = true, closable = true, focus = true,
         focusable = true, visible = true, decorations = true, shadow = true, drag_drop_enabled = true,
         allow_link_preview = true;
    bool center = false, fullscreen = false, maximized = false, transparent = false, always_on_top = false,
         always_on_bottom = false, visible_on_all_workspaces = false, content_protected = false, skip_taskbar = false,
         hidden_title = false, accept_first_mouse = false, incognito = false, zoom_hotkeys_enabled = false,
         browser_extensions_enabled = false, use_https_scheme = false, javascript_disabled = false,
         disable_input_accessory_view = false;
    std::optional<std::string> user_agent, data_directory, background_color;
};

struct Url {
    std::string scheme;
    std::string host;
    int port = 0;
    std::string path;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    std::optional<std::string> content_security_policy;
    Url development_url;
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
};

struct SemanticVersion {
    unsigned major = 0, minor = 0, patch = 0;
    std::string pre_release;
    std::string build;
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct WindowIcon {
    unsigned width = 0, height = 0;
    std::span<const unsigned char> rgba;
};

struct AppContext {
    AppConfig config;
    PageAssets assets;
    WindowIcon default_window_icon;
    PackageInfo package;
    Capability capability;
};

// Builds the context from constants around the page files; no side effects.
AppContext app_context(PageAssets assets);

// The body of start-up's configuration thread: a build that throws must not
// escape the thread, so it comes back as no context and start-up reports it.
std::optional<AppContext> app_context_thread_body(PageAssets assets);

}  // namespace vonta::config
