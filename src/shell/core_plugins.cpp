// The shell's own plug-ins behind the core keys of the capability: the app's
// identity, the back end's window plug-in, and a clear refusal for the rest
// (menus, trays and the like have no counterpart in this shell).
#include "shell/plugins.h"

#include "vonta_version.h"

namespace vonta::shell {

std::string not_supported(std::string_view plugin, std::string_view command) {
    return "plugin:" + std::string(plugin) + "|" + std::string(command) + " is not supported by this shell";
}

namespace {

// The version of the shell itself, which is built with the program.
constexpr const char* kShellVersion = kVersion;

class AppPlugin final : public Plugin {
public:
    std::string_view name() const override { return "app"; }
    bool call(std::string_view command, const nlohmann::json&, const PluginEnv& env, Reply reply) override {
        const config::AppContext* app = env.app;
        if (app == nullptr) return false;
        if (command == "name")
            reply(true, app->package.name);
        else if (command == "version")
            reply(true, app->config.version);
        else if (command == "identifier")
            reply(true, app->config.identifier);
        else if (command == "shell_version")
            reply(true, kShellVersion);
        else if (command == "bundle_type")
            reply(true, nullptr);  // not run from an installer bundle
        else if (command == "register_listener" || command == "remove_listener")
            reply(false, not_supported(name(), command));
        else
            return false;
        return true;
    }
};

// A core plug-in of which this shell offers nothing.
class StockPlugin final : public Plugin {
public:
    explicit StockPlugin(std::string name) : name_(std::move(name)) {}
    std::string_view name() const override { return name_; }
    bool call(std::string_view command, const nlohmann::json&, const PluginEnv&, Reply reply) override {
        reply(false, not_supported(name_, command));
        return true;
    }

private:
    std::string name_;
};

}  // namespace

std::vector<std::unique_ptr<Plugin>> core_plugins(std::unique_ptr<Plugin> window) {
    std::vector<std::unique_ptr<Plugin>> plugins;
    plugins.push_back(std::make_unique<AppPlugin>());
    if (window) plugins.push_back(std::move(window));
    for (const char* name : {"event", "image", "menu", "path", "resources", "tray", "webview"}) {
        plugins.push_back(std::make_unique<StockPlugin>(name));
    }
    return plugins;
}

}  // namespace vonta::shell
