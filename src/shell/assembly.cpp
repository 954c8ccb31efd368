/*
 * Builds the shell's core from a back end's parts in a fixed order: pick the window, make the
 * launch key, register the plug-ins, wire up the router, and start the command queue last. The
 * first failure returns at once, so a failed assembly never starts a worker thread. The router
 * ends up holding raw pointers into the shell's own plug-in vector and queue.
 */
#include "shell/assembly.h"

#include <string>

#include "platform/platform.h"
#include "shell/ipc.h"
#include "shell/plugins.h"

namespace vonta::shell {
namespace {

// Returns the first window with `create` set, in configuration order, or null when none is. The
// pointer points into context.config.windows.
const config::WindowConfig* window_to_create(const config::AppContext& context) {
    for (const config::WindowConfig& window : context.config.windows) {
        if (window.create) return &window;
    }
    return nullptr;
}

// The router stores this function itself, not its result, so the lookup runs each time the
// resource folder is asked for.
Result<std::string> program_folder() {
    auto exe = platform::executable_path();
    if (!exe) return fail("cannot find the program's own path");
    std::string folder = platform::parent_folder(*exe);
    if (folder.empty()) return fail("the program's path has no parent folder");
    return folder;
}

Result<void> register_plugins(AssembledShell& shell, ShellParts& parts) {
    shell.plugins = std::move(parts.plugins);
    // The program's plug-ins come first and the core ones follow. A program plug-in named "app"
    // therefore collides with the core AppPlugin.
    for (auto& core : core_plugins(std::move(parts.window_plugin))) shell.plugins.push_back(std::move(core));
    for (const auto& plugin : shell.plugins) {
        // The first plug-in with a name keeps the map slot, and a second one with that name makes
        // emplace report false. The map's raw pointers stay valid when the shell moves, because
        // the objects behind the unique_ptrs do not move.
        if (!shell.router.plugins.emplace(std::string(plugin->name()), plugin.get()).second) {
            return fail("plugin " + std::string(plugin->name()) + " registered twice");
        }
    }
    return {};
}

}  // namespace

Result<AssembledShell> assemble_shell(const config::AppContext& context, ShellParts parts) {
    AssembledShell shell;
    shell.window_config = window_to_create(context);
    if (shell.window_config == nullptr) return fail("the configuration lists no window to create");

    Result<std::string> key = make_launch_key();
    if (!key) return key.take_error();
    shell.launch_key = std::move(*key);

    if (auto registered = register_plugins(shell, parts); !registered) return registered.take_error();
    Router& router = shell.router;
    router.capability = &context.capability;
    router.app.resource_dir = program_folder;
    // Captures context by reference, which is why context must outlive the router. Each call
    // builds a fresh PluginEnv, reading the window handle at call time. The scope stays null for a
    // plug-in with no global-scope entry.
    router.plugin_env = [&context, window = std::move(parts.window)](std::string_view plugin) {
        PluginEnv env;
        env.app = &context;
        if (window) env.window = window();
        auto scope = context.capability.global_scopes.find(std::string(plugin));
        if (scope != context.capability.global_scopes.end()) env.scope = &scope->second;
        return env;
    };

    // The page's own commands leave the calling thread for the queue's.
    auto commands = CommandQueue::start(std::move(parts.handler), std::move(parts.early));
    if (!commands) return commands.take_error();
    shell.commands = std::move(*commands);
    router.commands = shell.commands.get();
    return shell;
}

}  // namespace vonta::shell
