// The shell's core as the program assembles it (assemble_shell), for the
// tests of the core and of its back end: the real capability, the real
// command handler behind the command queue, and the plug-ins that answer
// without a window. Answers reach the test's thread through a stand-in main loop.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "lib/dispatch.h"
#include "shell/assembly.h"
#include "shell/main_loop.h"
#include "shell/plugins.h"
#include "shell/router.h"
#include "support/result_assert.h"

namespace vonta::shell::test_support {

struct Answer {
    bool ok = false;
    nlohmann::json value;
    int count = 0;
};

class ProductionShell : public ::testing::Test {
protected:
    void SetUp() override { assemble(lib::dispatch_command, lib::answer_early); }

    // Assembles the core anew with these commands; the earlier core's
    // worker ends first.
    void assemble(bridge::CommandHandler handler, bridge::EarlyAnswer early = {}) {
        shell.reset();
        ShellParts parts;
        parts.plugins = program_plugins();
        parts.window_plugin = back_end_window_plugin();
        parts.handler = std::move(handler);
        parts.early = std::move(early);
        auto assembled = assemble_shell(context, std::move(parts));
        ASSERT_OK(assembled);
        shell = std::move(*assembled);
        // A resource folder that holds no models, wherever the test runs.
        shell->router.app.resource_dir = [] { return Result<std::string>(std::string("/nonexistent-resource-dir")); };
    }

    // The program's plug-ins that need no toolkit, and no window plug-in; a
    // back end's tests add its own.
    virtual std::vector<std::unique_ptr<Plugin>> program_plugins() {
        std::vector<std::unique_ptr<Plugin>> list;
        list.push_back(fs_plugin());
        return list;
    }
    virtual std::unique_ptr<Plugin> back_end_window_plugin() { return nullptr; }

    Router& router() { return shell->router; }

    // Routes one call and runs the queue's answers until it is answered.
    Answer call(const std::string& command, std::string_view body = "{}", const std::string& window = "main") {
        Answer answer;
        route_call(router(), CallSource{window, config::CallOrigin::Local}, command, body,
                   loop.on_loop([&](bool ok, const nlohmann::json& value) {
                       answer.ok = ok;
                       answer.value = value;
                       ++answer.count;
                   }));
        EXPECT_TRUE(loop.run_until([&] { return answer.count > 0; })) << command << " was not answered";
        EXPECT_EQ(answer.count, 1) << command << " must be answered exactly once";
        return answer;
    }

    config::AppContext context = config::app_context(config::PAGE_ASSETS);
    MainLoop loop;
    std::optional<AssembledShell> shell;
};

}  // namespace vonta::shell::test_support
