#include "config/capability.h"

#include <cstddef>

#include "common/glob.h"

namespace vonta::config {
namespace {

// One granted permission (or the part of a granted set that names commands)
// and the commands of one plug-in that it allows. Every row adds one grant
// entry to each of its commands, so a command granted twice has two entries.
struct GrantedPermission {
    std::string_view plugin;
    std::string_view permission;
    std::vector<std::string_view> commands;
};

// The program's grant for the window "main" and the local origin, as the
// default sets of the shell's and the plug-ins' manifests resolve it.
const std::vector<GrantedPermission>& program_grant() {
    // clang-format off
    static const std::vector<GrantedPermission> grant = {
        // `core` default set: the default set of each core manifest.
        {"app", "core:app:default",
         {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version",
          "shell_version"}},
        {"event", "core:event:default", {"emit", "emit_to", "listen", "unlisten"}},
        {"image", "core:image:default", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"menu", "core:menu:default",
         {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
          "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
          "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
          "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
        {"path", "core:path:default",
         {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
          "resolve_directory"}},
        {"resources", "core:resources:default", {"close"}},
        {"tray", "core:tray:default",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
          "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
          "set_visible"}},
        {"webview", "core:webview:default",
         {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {"window", "core:window:default",
         {"available_monitors", "current_monitor", "cursor_position", "get_all_windows",
          "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top",
          "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
          "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable",
          "is_visible", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
          "scale_factor", "theme", "title"}},

        // `dialog`: the default set, then `allow-open` and `allow-save` by name.
        {"dialog", "dialog:default", {"ask", "confirm", "message", "open", "save"}},
        {"dialog", "dialog:allow-open", {"open"}},
        {"dialog", "dialog:allow-save", {"save"}},

        // `fs`: the default set (its `deny-default` names no command), then
        // `allow-write-file`. The two scope names are listed among the
        // commands of their permissions and so become keys that allow nothing.
        {"fs", "fs:create-app-specific-dirs", {"mkdir", "scope-app-index"}},
        {"fs", "fs:read-app-specific-dirs-recursive",
         {"read_dir", "read_file", "read_text_file", "read_text_file_lines",
          "read_text_file_lines_next", "exists", "scope-app-recursive"}},
        {"fs", "fs:allow-write-file", {"write_file", "open", "write"}},

        // `opener`: the default set (`allow-default-urls` adds a scope only).
        {"opener", "opener:allow-open-url", {"open_url"}},
        {"opener", "opener:allow-reveal-item-in-dir", {"reveal_item_in_dir"}},
    };
    // clang-format on
    return grant;
}

// `opener:allow-default-urls`, the opener's global allow list.
const char* const kDefaultUrls[] = {"mailto:*", "tel:*", "http://*", "https://*"};

}  // namespace

std::string command_key(std::string_view plugin, std::string_view command) {
    std::string key = "plugin:";
    key.append(plugin);
    key.push_back('|');
    key.append(command);
    return key;
}

Capability capability() {
    Capability result;
    for (const GrantedPermission& row : program_grant()) {
        for (std::string_view command : row.commands) {
            result.allowed_commands[command_key(row.plugin, command)].push_back(
                GrantEntry{CallOrigin::Local, {"main"}});
        }
    }
    result.global_scopes["fs"] = ScopeLists{};
    ScopeLists opener;
    for (const char* url : kDefaultUrls) opener.allow.push_back(nlohmann::json{{"url", url}});
    result.global_scopes["opener"] = std::move(opener);
    return result;
}

bool window_pattern_matches(std::string_view pattern, std::string_view label) { return glob_match(pattern, label); }

bool command_allowed(const Capability& capability, std::string_view key, CallOrigin origin,
                     std::string_view window_label) {
    auto matches = [&](const std::vector<GrantEntry>& entries) {
        for (const GrantEntry& entry : entries) {
            if (entry.origin != origin) continue;
            for (const std::string& pattern : entry.window_patterns) {
                if (window_pattern_matches(pattern, window_label)) return true;
            }
        }
        return false;
    };
    const std::string k(key);
    if (auto denied = capability.denied_commands.find(k);
        denied != capability.denied_commands.end() && matches(denied->second)) {
        return false;
    }
    auto allowed = capability.allowed_commands.find(k);
    return allowed != capability.allowed_commands.end() && matches(allowed->second);
}

}  // namespace vonta::config
