// Where a checked call goes: plug-in commands to their plug-in when the
// capability allows them, everything else to the command handler.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "bridge/invocation.h"
#include "config/capability.h"
#include "shell/command_queue.h"
#include "shell/plugin.h"

namespace vonta::shell {

struct CallSource {
    std::string window_label;
    config::CallOrigin origin = config::CallOrigin::Local;
};

struct Router {
    const config::Capability* capability = nullptr;
    std::map<std::string, Plugin*, std::less<>> plugins;  // by name
    // The page's own commands go to the queue's worker; without a queue
    // nothing takes them, and they are not found.
    CommandQueue* commands = nullptr;
    bridge::AppHandle app;
    // The environment a plug-in's call runs in.
    std::function<PluginEnv(std::string_view plugin)> plugin_env;
};

// The body as the handler receives it: JSON when it parses, else raw bytes.
// Fails with bridge::kJsonTooDeep for JSON nested deeper than the reader
// takes.
Result<bridge::Body> parse_body(std::string_view body);

// The text after "plugin:" split at the first "|": {plugin, command}.
std::pair<std::string_view, std::string_view> split_plugin_command(std::string_view command);

// Routes one call; `reply` gets one answer at most. The router answers
// itself when nothing takes the call; a plug-in that takes it owes the
// answer, now or later. A command of the page's own goes to the command
// queue and is answered later, on the queue's worker.
void route_call(const Router& router, const CallSource& source, const std::string& command, std::string_view body,
                Reply reply);

}  // namespace vonta::shell
