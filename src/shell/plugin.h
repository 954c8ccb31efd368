// What a plug-in of the shell looks like to the router: a name and a call
// that answers once, now or later (dialogs answer when the user is done).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "config/app_context.h"

namespace vonta::shell {

// Answers one call once: ok with the result, or not ok with the error value
// (a JSON string for every error the shell makes). A plug-in calls it on the
// window's thread, now or later.
using Reply = std::function<void(bool ok, const nlohmann::json& value)>;

// The calling window as the back end knows it; only the back end's own
// plug-ins look inside.
struct WindowHandle {
    void* native = nullptr;
};

struct PluginEnv {
    const config::AppContext* app = nullptr;
    const config::ScopeLists* scope = nullptr;  // the plug-in's global scope, if any
    WindowHandle window;                        // the calling window
};

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string_view name() const = 0;
    // Returns false, without answering, when the plug-in has no such command.
    virtual bool call(std::string_view command, const nlohmann::json& args, const PluginEnv& env, Reply reply) = 0;
};

// Reads a text argument as the command handler reads its own (the bridge's
// rule and wording), or answers the argument error and returns nullptr.
const std::string* text_arg(const nlohmann::json& args, std::string_view key, std::string_view command,
                            const Reply& reply);

}  // namespace vonta::shell
