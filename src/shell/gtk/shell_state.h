// What the running shell keeps: the context, the plug-ins, the router and
// the GTK and WebKit objects of the one window. Lives until the process ends.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/json_text.h"
#include "config/app_context.h"
#include "shell/command_queue.h"
#include "shell/router.h"

namespace vonta::shell {

struct ShellState {
    config::AppContext context;
    std::vector<std::unique_ptr<Plugin>> plugins;
    std::unique_ptr<CommandQueue> commands;
    Router router;
    std::string launch_key;
    const config::WindowConfig* window_config = nullptr;

    WebKitWebContext* web_context = nullptr;
    WebKitUserContentManager* content_manager = nullptr;
    WebKitWebView* web_view = nullptr;
    GtkWindow* window = nullptr;
};

// Registers the page scheme and the command scheme on the web context.
void register_schemes(ShellState& state);

// Adds the bridge script and the message channel to the content manager.
void install_bridge(ShellState& state);

// Adds the channel through which the shell's script in the page reads the
// clipboard's text.
void install_clipboard_channel(ShellState& state);

// Settles the page's call by one of its ids with the value of a JSON text,
// by a script run in the page.
void settle_in_page(WebKitWebView* view, std::string_view callback, bridge::SplitJsonText json_text);

}  // namespace vonta::shell
