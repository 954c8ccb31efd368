#include "shell/router.h"

#include <atomic>
#include <memory>

#include "bridge/json_text.h"
#include "common/quoted.h"

namespace vonta::shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Wraps a reply so that only its first answer reaches the page: a plug-in or
// handler that answers twice, or answers and then declines the call (on which
// the router answers "not found"), settles it once. A plug-in's call that
// is never answered goes unnoticed, as the router cannot tell it from one
// answered later (a dialog's is); the command queue answers the handler's
// for it.
Reply once(Reply reply) {
    struct Once {
        Reply reply;
        std::atomic<bool> given{false};
    };
    auto state = std::make_shared<Once>();
    state->reply = std::move(reply);
    return [state](bool ok, const nlohmann::json& value) {
        if (state->given.exchange(true)) return;
        state->reply(ok, value);
    };
}

}  // namespace

Result<bridge::Body> parse_body(std::string_view body) {
    // A body holds the Base64 of a whole recording when the page saves one,
    // so it goes through the fast reader of the bridge.
    auto value = bridge::parse_json_body(body);
    if (value) return bridge::Body(std::move(*value));
    // Well-formed or not, a text that deep is no argument of any command.
    if (value.error() == bridge::kJsonTooDeep) return value.take_error();
    return bridge::Body(bridge::BytesBody(body.begin(), body.end()));
}

std::pair<std::string_view, std::string_view> split_plugin_command(std::string_view command) {
    std::string_view rest = command.substr(kPluginPrefix.size());
    const auto bar = rest.find('|');
    if (bar == std::string_view::npos) return {rest, {}};
    return {rest.substr(0, bar), rest.substr(bar + 1)};
}

void route_call(const Router& router, const CallSource& source, const std::string& command, std::string_view body,
                Reply reply) {
    reply = once(std::move(reply));
    // The name comes from the page's request and may be of any length; the
    // texts that repeat it stay bounded.
    const std::string name = bounded_text(command);
    const std::string not_found = "Command " + name + " not found";
    auto refuse_args = [&](const std::string& reason) {
        reply(false, "invalid args for command `" + name + "`: " + reason);
    };

    if (command.rfind(kPluginPrefix, 0) == 0) {
        if (router.capability == nullptr ||
            !config::command_allowed(*router.capability, command, source.origin, source.window_label)) {
            reply(false, "Command " + name + " not allowed by ACL");
            return;
        }
        const auto [plugin_name, plugin_command] = split_plugin_command(command);
        const auto plugin = router.plugins.find(plugin_name);
        if (plugin == router.plugins.end()) {
            reply(false, not_found);
            return;
        }
        auto args = parse_body(body);
        if (!args) return refuse_args(args.error());
        if (!std::holds_alternative<nlohmann::json>(*args)) return refuse_args("the IPC call used a bytes payload");
        PluginEnv env = router.plugin_env ? router.plugin_env(plugin_name) : PluginEnv{};
        if (!plugin->second->call(plugin_command, std::get<nlohmann::json>(*args), env, reply)) {
            reply(false, not_found);
        }
        return;
    }

    auto args = parse_body(body);
    if (!args) return refuse_args(args.error());
    bridge::Invocation invocation;
    invocation.command = command;
    invocation.body = std::move(*args);
    invocation.app = router.app;
    invocation.responder.resolve = [reply](const nlohmann::json& value) { reply(true, value); };
    invocation.responder.reject = [reply](const nlohmann::json& value) { reply(false, value); };
    if (router.commands == nullptr) return reply(false, not_found);
    router.commands->submit(std::move(invocation), [reply, not_found] { reply(false, not_found); });
}

}  // namespace vonta::shell
