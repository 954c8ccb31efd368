#include "shell/assembly.h"

#include <string>

#include "platform/platform.h"
#include "shell/plugins.h"

namespace vonta::shell {

Result<AssembledRouter> assemble_router(const config::AppContext& context, std::vector<std::unique_ptr<Plugin>> plugins,
                                        std::unique_ptr<Plugin> window_plugin, bridge::CommandHandler handler,
                                        std::function<WindowHandle()> window) {
    AssembledRouter assembled;
    assembled.plugins = std::move(plugins);
    for (auto& core : core_plugins(std::move(window_plugin))) assembled.plugins.push_back(std::move(core));
    Router& router = assembled.router;
    for (const auto& plugin : assembled.plugins) {
        if (!router.plugins.emplace(std::string(plugin->name()), plugin.get()).second) {
            return fail("plugin " + std::string(plugin->name()) + " registered twice");
        }
    }
    router.capability = &context.capability;
    router.handler = std::move(handler);
    router.app.resource_dir = []() -> Result<std::string> {
        auto exe = platform::executable_path();
        if (!exe) return fail("cannot find the program's own path");
        std::string folder = platform::parent_folder(*exe);
        if (folder.empty()) return fail("the program's path has no parent folder");
        return folder;
    };
    router.plugin_env = [&context, window = std::move(window)](std::string_view plugin) {
        PluginEnv env;
        env.app = &context;
        if (window) env.window = window();
        auto scope = context.capability.global_scopes.find(std::string(plugin));
        if (scope != context.capability.global_scopes.end()) env.scope = &scope->second;
        return env;
    };
    return assembled;
}

}  // namespace vonta::shell
