// The shell's core as every back end assembles it: the window to create, the
// launch key, the program's plug-ins and the shell's own, the capability, the
// router and the command queue with its worker. A back end adds only its
// window code; the tests of the core route through the same assembly.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/invocation.h"
#include "common/result.h"
#include "config/app_context.h"
#include "shell/command_queue.h"
#include "shell/plugin.h"
#include "shell/router.h"

namespace vonta::shell {

// What a back end brings to the assembly.
struct ShellParts {
    // The program's plug-ins, in its order; the shell's core plug-ins follow,
    // with the back end's `window_plugin` (if any) among them.
    std::vector<std::unique_ptr<Plugin>> plugins;
    std::unique_ptr<Plugin> window_plugin;
    // The page's own commands: the handler on the queue's worker, and the
    // early answer (optional) as each call arrives.
    bridge::CommandHandler handler;
    bridge::EarlyAnswer early;
    // Tells the plug-ins which window is calling (none when not given).
    std::function<WindowHandle()> window;
};

// The assembled core. Moving it keeps the router's pointers (into the
// plug-ins and to the queue) valid; destroying it ends the worker after the
// call in hand.
struct AssembledShell {
    const config::WindowConfig* window_config = nullptr;  // the one window to create
    std::string launch_key;
    std::vector<std::unique_ptr<Plugin>> plugins;
    std::unique_ptr<CommandQueue> commands;
    Router router;
};

// Chooses the first window of the configuration that is to be created, makes
// the launch key, assembles the router and starts the command queue's worker.
// The router and the chosen window read `context` until they are dropped, so
// `context` must stay where it is for as long. The resource folder is the
// folder of the program's executable. Fails when no window is to be created,
// when two plug-ins share a name, or when the key or the worker cannot be
// made.
Result<AssembledShell> assemble_shell(const config::AppContext& context, ShellParts parts);

}  // namespace vonta::shell
