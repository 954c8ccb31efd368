// The router that the shell assembles, for the tests of the shell's core and
// of its back end.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "lib/dispatch.h"
#include "shell/assembly.h"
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
        auto assembled = assemble_router(context, program_plugins(), back_end_window_plugin(), lib::dispatch_command);
        ASSERT_TRUE(assembled.ok()) << assembled.error();
        owned = std::move(assembled->plugins);
        router = std::move(assembled->router);
        // A resource folder that holds no models, wherever the test runs.
        router.app.resource_dir = [] { return Result<std::string>(std::string("/nonexistent-resource-dir")); };
    }

    // The program's plug-ins that need no toolkit, and no window plug-in; a
    // back end's tests add its own.
    virtual std::vector<std::unique_ptr<Plugin>> program_plugins() {
        std::vector<std::unique_ptr<Plugin>> list;
        list.push_back(fs_plugin());
        return list;
    }
    virtual std::unique_ptr<Plugin> back_end_window_plugin() { return nullptr; }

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
