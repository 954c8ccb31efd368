// What the running shell keeps: the context, the plug-ins, the router, the
// answers' way into the page and the GTK and WebKit objects of the one
// window. Lives until the process ends.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_context.h"
#include "shell/answer_delivery.h"
#include "shell/command_queue.h"
#include "shell/router.h"

namespace vonta::shell {

struct ShellState {
    config::AppContext context;
    std::vector<std::unique_ptr<Plugin>> plugins;
    std::unique_ptr<CommandQueue> commands;
    Router router;
    std::unique_ptr<AnswerDelivery> answers;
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

// A channel message as JSON: what the page posted, read with the request
// bodies' reader and its depth limit.
Result<nlohmann::json> message_json(JSCValue* value);

// Registers a message channel of that name whose messages the page may await
// (`postMessage` answers a promise), handled by `on_message` with `state`.
void connect_reply_channel(ShellState& state, std::string_view name, GCallback on_message);

// Adds the channel through which the shell's script in the page reads the
// clipboard's text.
void install_clipboard_channel(ShellState& state);

// Runs one script in the page; `done` runs on this thread once it has run
// or failed.
void run_in_page(WebKitWebView* view, const std::string& script, std::function<void()> done);

}  // namespace vonta::shell
