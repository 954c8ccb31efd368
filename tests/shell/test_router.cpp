#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "lib/dispatch.h"
#include "shell/plugins.h"
#include "shell/router.h"

using namespace vonta;
using namespace vonta::shell;

namespace {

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
        owned.push_back(opener_plugin());
        owned.push_back(fs_plugin());
        owned.push_back(dialog_plugin());
        for (auto& p : core_plugins()) owned.push_back(std::move(p));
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

TEST_F(RealRouter, RejectsWithTheShellsTextsForUnknownAndRefusedCommands) {
    const struct {
        const char* command;
        const char* window;
        const char* text;
    } cases[] = {
        {"no_such_command", "main", "Command no_such_command not found"},
        {"Init_tts", "main", "Command Init_tts not found"},
        {"init_tts ", "main", "Command init_tts  not found"},
        {"get_voice", "main", "Command get_voice not found"},
        {"", "main", "Command  not found"},
        {"plugin:opener|open_path", "main", "Command plugin:opener|open_path not allowed by ACL"},
        {"plugin:dialog|save", "settings", "Command plugin:dialog|save not allowed by ACL"},
        {"plugin:nothing|here", "main", "Command plugin:nothing|here not allowed by ACL"},
        {"plugin:fs|scope-app-index", "main", "Command plugin:fs|scope-app-index not found"},
        {"plugin:fs|scope-app-recursive", "main", "Command plugin:fs|scope-app-recursive not found"},
    };
    for (const auto& c : cases) {
        Answer answer = call(c.command, "{}", c.window);
        EXPECT_FALSE(answer.ok) << c.command;
        EXPECT_EQ(answer.value, c.text) << c.command;
    }
}

TEST_F(RealRouter, HandsThePagesOwnCommandsToTheHandler) {
    Answer voices = call("get_voices", "not even JSON");
    ASSERT_TRUE(voices.ok) << voices.value.dump();
    EXPECT_EQ(voices.value, nlohmann::json({"Bella", "Jasper", "Luna", "Bruno", "Rosie", "Hugo", "Kiki", "Leo"}));

    Answer missing = call("generate_speech", R"({"voice":"Leo","speed":1})");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.value,
              "invalid args `text` for command `generate_speech`: command generate_speech missing required key text");

    Answer bytes = call("generate_speech", "text=hello");
    EXPECT_FALSE(bytes.ok);
    EXPECT_EQ(bytes.value, "invalid args `text` for command `generate_speech`: command generate_speech expected a "
                           "value for key text but the IPC call used a bytes payload");

    Answer init = call("init_tts");
    EXPECT_FALSE(init.ok);
    ASSERT_TRUE(init.value.is_string());
    EXPECT_TRUE(init.value.get<std::string>().starts_with("Models directory not found")) << init.value;
}

TEST_F(RealRouter, TheOpenerOpensOnlyAddressesOfItsScope) {
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/", "HTTP://example.com",
                            "vonta://localhost/index.html", ""}) {
        Answer answer = call("plugin:opener|open_url", nlohmann::json{{"url", url}}.dump());
        EXPECT_FALSE(answer.ok) << url;
        EXPECT_EQ(answer.value, std::string("Not allowed to open url ") + url);
    }
    Answer no_url = call("plugin:opener|open_url", "{}");
    EXPECT_EQ(no_url.value, "invalid args `url` for command `plugin:opener|open_url`: command "
                            "plugin:opener|open_url missing required key url");

    const auto& scope = context.capability.global_scopes.at("opener");
    for (const char* url : {"https://example.com/a?b", "http://x", "mailto:someone@example.com", "tel:+123"}) {
        EXPECT_TRUE(url_allowed(&scope, url)) << url;
    }
    EXPECT_FALSE(url_allowed(nullptr, "https://example.com/"));
}

TEST_F(RealRouter, TheFileSystemRefusesEveryPath) {
    for (const char* command : {"read_file", "read_text_file", "exists", "mkdir", "read_dir", "write_file", "open"}) {
        Answer answer = call(std::string("plugin:fs|") + command, R"({"path":"/etc/passwd"})");
        EXPECT_FALSE(answer.ok) << command;
        ASSERT_TRUE(answer.value.is_string()) << command;
        EXPECT_TRUE(answer.value.get<std::string>().starts_with("forbidden path: /etc/passwd")) << answer.value;
    }
}

TEST_F(RealRouter, TheAppPluginReportsTheIdentity) {
    const struct {
        const char* command;
        nlohmann::json value;
    } cases[] = {
        {"plugin:app|name", "Vonta"},
        {"plugin:app|version", "0.1.0"},
        {"plugin:app|identifier", "com.ombrelith.vonta"},
        {"plugin:app|shell_version", "0.1.0"},
    };
    for (const auto& c : cases) {
        Answer answer = call(c.command);
        EXPECT_TRUE(answer.ok) << c.command;
        EXPECT_EQ(answer.value, c.value) << c.command;
    }
    Answer unsupported = call("plugin:tray|new");
    EXPECT_FALSE(unsupported.ok);
    EXPECT_EQ(unsupported.value, "plugin:tray|new is not supported by this shell");
}

// An array nested `levels` deep around a 1, as a body's argument value.
std::string nested(std::size_t levels) { return std::string(levels, '[') + "1" + std::string(levels, ']'); }

TEST_F(RealRouter, ARejectedValueIsDescribedByItsKindNotEchoed) {
    const std::string deep = nested(500);  // within the reader's limit
    const struct {
        const char* command;
        std::string body;
        std::string text;
    } cases[] = {
        {"plugin:opener|open_url", R"({"url":)" + deep + "}",
         "invalid args `url` for command `plugin:opener|open_url`: invalid type: sequence, expected a string"},
        {"plugin:dialog|message", R"({"message":{"a":[1,2,3]}})",
         "invalid args `message` for command `plugin:dialog|message`: invalid type: map, expected a string"},
        {"plugin:fs|read_file", R"({"path":12345})",
         "invalid args `path` for command `plugin:fs|read_file`: invalid type: integer `12345`, expected a string"},
        {"plugin:fs|write", R"({"rid":)" + deep + "}",
         "invalid args `rid` for command `plugin:fs|write`: invalid type: sequence, expected a resource id"},
        {"plugin:fs|read_text_file_lines_next", R"({"rid":")" + std::string(5000, 'x') + R"("})",
         "invalid args `rid` for command `plugin:fs|read_text_file_lines_next`: invalid type: string \""
         + std::string(100, 'x') + "\u2026\", expected a resource id"},
        {"plugin:fs|write", R"({"rid":7})", "resource id 7 is invalid"},
        {"plugin:fs|write", "{}", "resource id ? is invalid"},
        {"generate_speech", R"({"text":"Hi","voice":"Leo","speed":)" + deep + "}",
         "invalid args `speed` for command `generate_speech`: invalid type: sequence, expected a 32-bit float"},
    };
    for (const auto& c : cases) {
        Answer answer = call(c.command, c.body);
        EXPECT_FALSE(answer.ok) << c.command;
        EXPECT_EQ(answer.value, c.text) << c.command;
    }
}

TEST_F(RealRouter, AValueNestedTooDeepIsRefusedAndTheNextCallIsAnswered) {
    // 100,000 levels: every reader or printer that recursed once per level
    // would overflow the stack; so does the 513th level a reader refuses.
    const std::string deep = nested(100'000);
    const std::string reason = "JSON nested deeper than 512 levels";
    const struct {
        const char* command;
        std::string body;
    } cases[] = {
        {"plugin:opener|open_url", R"({"url":)" + deep + "}"},
        {"plugin:dialog|message", R"({"message":)" + deep + "}"},
        {"plugin:dialog|save", R"({"options":)" + deep + "}"},
        {"plugin:fs|read_file", R"({"path":)" + deep + "}"},
        {"plugin:fs|write", R"({"rid":)" + deep + "}"},
        {"generate_speech", R"({"text":)" + deep + "}"},
        {"save_audio", deep},
        {"init_tts", nested(513)},
        {"plugin:opener|open_url", std::string(100'000, '[')},  // never closed
    };
    for (const auto& c : cases) {
        Answer answer = call(c.command, c.body);
        EXPECT_FALSE(answer.ok) << c.command;
        EXPECT_EQ(answer.value, "invalid args for command `" + std::string(c.command) + "`: " + reason) << c.command;
        Answer next = call("get_voices");
        EXPECT_TRUE(next.ok) << c.command;
    }
    // 512 levels are still read, and answered as any other wrong type.
    Answer at_limit = call("plugin:opener|open_url", R"({"url":)" + nested(511) + "}");
    EXPECT_EQ(at_limit.value,
              "invalid args `url` for command `plugin:opener|open_url`: invalid type: sequence, expected a string");
}

// A plug-in that answers twice, and a handler that claims a call without
// answering it: the page must see one settlement each time.
class Chatty final : public Plugin {
public:
    std::string_view name() const override { return "dialog"; }
    bool call(std::string_view, const nlohmann::json&, const PluginEnv&, Reply reply) override {
        reply(true, "first");
        reply(false, "second");
        return true;
    }
};

TEST_F(RealRouter, ACallIsSettledOnceEvenWhenAnsweredTwice) {
    Chatty chatty;
    router.plugins["dialog"] = &chatty;
    Answer answer = call("plugin:dialog|save");
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, "first");

    router.handler = [](lib::Invocation invocation) {
        invocation.responder.reject("own error");
        return false;  // declines after answering: the answer stands
    };
    Answer declined = call("whatever");
    EXPECT_EQ(declined.value, "own error");
}

TEST(Bodies, ParseAsJsonOrStayBytes) {
    EXPECT_TRUE(std::holds_alternative<nlohmann::json>(*parse_body(R"({"a":1})")));
    EXPECT_TRUE(std::holds_alternative<nlohmann::json>(*parse_body("null")));
    EXPECT_TRUE(std::holds_alternative<lib::BytesBody>(*parse_body("")));
    const auto bytes = parse_body("\x01\x02 raw");
    ASSERT_TRUE(bytes.ok());
    ASSERT_TRUE(std::holds_alternative<lib::BytesBody>(*bytes));
    EXPECT_EQ(std::get<lib::BytesBody>(*bytes).size(), 6u);
    // Too deep to read is not the same as not JSON: no command takes it.
    const auto deep = parse_body(std::string(600, '['));
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error(), lib::kJsonTooDeep);
    EXPECT_EQ(split_plugin_command("plugin:dialog|save"), (std::pair<std::string_view, std::string_view>{"dialog", "save"}));
    EXPECT_EQ(split_plugin_command("plugin:a|b|c"), (std::pair<std::string_view, std::string_view>{"a", "b|c"}));
}

}  // namespace
