// A router as the shell assembles it, for the tests of the shell's core and
// of its back end.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "lib/dispatch.h"
#include "shell/plugins.h"
#include "shell/router.h"

namespace vonta::shell::test_support {

struct Answer {
    bool ok = false;
    nlohmann::json value;
    int count = 0;
};

// A router as the shell assembles it: the real capability, the real command
// handler and the plug-ins that answer without a window.
class RealRouter : public ::testing::Test {
protected:
    void SetUp() override {
        owned = plugins();
        for (auto& p : owned) router.plugins.emplace(std::string(p->name()), p.get());
        router.capability = &context.capability;
        router.handler = lib::dispatch_command;
        router.app.resource_dir = [] { return Result<std::string>(std::string("/nonexistent-resource-dir")); };
        router.plugin_env = [this](std::string_view plugin) {
            PluginEnv env;
            env.app = &context;
            auto scope = context.capability.global_scopes.find(std::string(plugin));
            if (scope != context.capability.global_scopes.end()) env.scope = &scope->second;
            return env;
        };
    }

    // The toolkit-free plug-ins; a back end's tests add its own.
    virtual std::vector<std::unique_ptr<Plugin>> plugins() {
        std::vector<std::unique_ptr<Plugin>> list;
        list.push_back(fs_plugin());
        for (auto& p : core_plugins(nullptr)) list.push_back(std::move(p));
        return list;
    }

    Answer call(const std::string& command, std::string_view body = "{}", const std::string& window = "main") {
        Answer answer;
        route_call(router, CallSource{window, config::CallOrigin::Local}, command, body,
                   [&](bool ok, const nlohmann::json& value) {
                       answer.ok = ok;
                       answer.value = value;
                       ++answer.count;
                   });
        EXPECT_EQ(answer.count, 1) << command << " must be answered exactly once";
        return answer;
    }

    config::AppContext context = config::app_context(config::PAGE_ASSETS);
    std::vector<std::unique_ptr<Plugin>> owned;
    Router router;
};

}  // namespace vonta::shell::test_support
