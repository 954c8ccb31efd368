/*
 * Exercises the production shell's command router through the ProductionShell fixture. The
 * fixture's call() sends a command, a body and a window label and returns an Answer, while
 * route_call with the fixture's loop lets a test gather answers itself. The tests check that names
 * are matched against the page's handler and the plug-in ACL, that error texts are fixed and cut
 * for huge names, and that plug-in arguments fail with the back end's type messages. They also
 * check that each call is settled once by its first answer. Further tests build a shell from an
 * app context and parts, and show how a raw body becomes JSON, bytes or a depth error.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/json_text.h"
#include "common/quoted.h"
#include "platform/platform.h"
#include "shell/production_shell.h"
#include "support/result_assert.h"

using namespace vonta;
using namespace vonta::shell;
using vonta::shell::test_support::Answer;
using vonta::shell::test_support::ProductionShell;

namespace {

// Names match exactly, with no case folding or trimming, so the trailing space stays inside the
// text. Whether a plugin: command is allowed depends on the calling window, as plugin:dialog|save
// from settings shows. The plugin:fs scope names are reported as not found rather than refused.
TEST_F(ProductionShell, RejectsWithTheShellsTextsForUnknownAndRefusedCommands) {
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

// A million-character name is cut to under 5000 characters of text. An ellipsis is placed before
// the fixed ending, in both the not found and the not allowed forms.
TEST_F(ProductionShell, RepeatsAHugeCommandNameOnlyInPart) {
    const std::string huge(1'000'000, 'x');
    for (const std::string& command : {huge, "plugin:" + huge}) {
        Answer answer = call(command, "{}", "main");
        ASSERT_FALSE(answer.ok);
        const std::string text = answer.value.get<std::string>();
        EXPECT_LT(text.size(), 5000u);
        EXPECT_TRUE(text.starts_with("Command xxx") || text.starts_with("Command plugin:xxx")) << text.substr(0, 40);
        EXPECT_TRUE(text.ends_with("\u2026 not found") || text.ends_with("\u2026 not allowed by ACL"))
            << text.substr(text.size() - 40);
    }
}

// get_voices succeeds even with a body that is not JSON, so it does not read its body.
// generate_speech needs a text key, and a bytes payload gets its own text, distinct from a missing
// key. init_tts is reached but fails with the models-directory message.
TEST_F(ProductionShell, HandsThePagesOwnCommandsToTheHandler) {
    Answer voices = call("get_voices", "not even JSON");
    ASSERT_TRUE(voices.ok) << voices.value.dump();
    EXPECT_EQ(voices.value, nlohmann::json({"Bella", "Jasper", "Luna", "Bruno", "Rosie", "Hugo", "Kiki", "Leo"}));

    Answer missing = call("generate_speech", R"({"voice":"Leo","speed":1})");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.value,
              "invalid args `text` for command `generate_speech`: command generate_speech missing required key text");

    Answer bytes = call("generate_speech", "text=hello");
    EXPECT_FALSE(bytes.ok);
    EXPECT_EQ(bytes.value,
              "invalid args `text` for command `generate_speech`: command generate_speech expected a "
              "value for key text but the IPC call used a bytes payload");

    Answer init = call("init_tts");
    EXPECT_FALSE(init.ok);
    ASSERT_TRUE(init.value.is_string());
    EXPECT_TRUE(init.value.get<std::string>().starts_with("Models directory not found")) << init.value;
}

// The opener's global scope admits http, https, mailto and tel addresses, and a null scope admits
// none.
TEST_F(ProductionShell, TheOpenersScopeHoldsWebMailAndTelephoneAddresses) {
    const auto& scope = context.capability.global_scopes.at("opener");
    for (const char* url : {"https://example.com/a?b", "http://x", "mailto:someone@example.com", "tel:+123"}) {
        EXPECT_TRUE(url_allowed(&scope, url)) << url;
    }
    EXPECT_FALSE(url_allowed(nullptr, "https://example.com/"));
}

// Reading and writing fs commands alike are refused with a forbidden-path text naming the
// requested path.
TEST_F(ProductionShell, TheFileSystemRefusesEveryPath) {
    for (const char* command : {"read_file", "read_text_file", "exists", "mkdir", "read_dir", "write_file", "open"}) {
        Answer answer = call(std::string("plugin:fs|") + command, R"({"path":"/etc/passwd"})");
        EXPECT_FALSE(answer.ok) << command;
        ASSERT_TRUE(answer.value.is_string()) << command;
        EXPECT_TRUE(answer.value.get<std::string>().starts_with("forbidden path: /etc/passwd")) << answer.value;
    }
}

// A plug-in's text argument is read as the back end reads its own: the same
// texts for a missing key and for a value of another type.
TEST_F(ProductionShell, PluginTextArgumentsFailWithTheBackEndsTexts) {
    // A body that is not an object, such as [], reads as lacking the key. A value of another type
    // names that type, and map or sequence values are described without their contents.
    const std::string prefix = "invalid args `path` for command `plugin:fs|exists`: ";
    const struct {
        const char* body;
        std::string reason;
    } cases[] = {
        {"{}", "command plugin:fs|exists missing required key path"},
        {"[]", "command plugin:fs|exists missing required key path"},
        {R"({"path":5})", "invalid type: integer `5`, expected a string"},
        {R"({"path":true})", "invalid type: boolean `true`, expected a string"},
        {R"({"path":null})", "invalid type: null, expected a string"},
        {R"({"path":{"a":"a long value that the text does not repeat"}})", "invalid type: map, expected a string"},
        {R"({"path":["x"]})", "invalid type: sequence, expected a string"},
    };
    for (const auto& c : cases) {
        Answer answer = call("plugin:fs|exists", c.body);
        EXPECT_FALSE(answer.ok) << c.body;
        EXPECT_EQ(answer.value, prefix + c.reason) << c.body;
    }
}

// The app plug-in answers from the configured identity. A plug-in the shell lacks gets a
// not-supported text, distinct from both the ACL text and the not-found text.
TEST_F(ProductionShell, TheAppPluginReportsTheIdentity) {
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

// A plug-in that answers twice, and a handler that answers a call and then
// declines it (on which the router answers "not found"): the page must see
// the first answer only.
class Chatty final : public Plugin {
public:
    std::string_view name() const override { return "dialog"; }
    // Replies twice and reports the call as taken, so only the router's once-only settling decides
    // what the page sees.
    bool call(std::string_view, const nlohmann::json&, const PluginEnv&, Reply reply) override {
        reply(true, "first");
        reply(false, "second");
        return true;
    }
};

// Putting Chatty in the router's plug-in table routes plugin:dialog|save to it without changing
// the ACL.
TEST_F(ProductionShell, ACallIsSettledOnceByItsFirstAnswer) {
    Chatty chatty;
    router().plugins["dialog"] = &chatty;
    Answer answer = call("plugin:dialog|save");
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, "first");

    // The newly assembled handler rejects and then returns false. Because an answer was already
    // given, the router's not-found reply for a declined call must not replace it.
    assemble([](bridge::Invocation invocation) {
        invocation.responder.reject("own error");
        return false;  // declines after answering: the answer stands
    });
    Answer declined = call("whatever");
    EXPECT_EQ(declined.value, "own error");
}

// A handler owes each call it takes an answer before it returns. One that
// throws, or that takes the call and returns without answering, is answered
// by the queue with a text of its own, and the worker goes on with the next
// call; an answer given later, by a responder kept aside, counts for
// nothing.
TEST_F(ProductionShell, AHandlerThatThrowsOrDoesNotAnswerIsAnsweredWithAnErrorText) {
    // Holds a responder past the handler's return, so that resolving it later can be shown to have
    // no effect.
    std::optional<bridge::Responder> kept;
    // Each command picks one behaviour: throw a std::exception, throw something else, keep the
    // responder, or answer.
    assemble([&kept](bridge::Invocation invocation) -> bool {
        if (invocation.command == "throws") throw std::runtime_error("out of order");
        if (invocation.command == "throws_other") throw 7;
        if (invocation.command == "keeps") kept = std::move(invocation.responder);
        if (invocation.command == "answers") invocation.responder.resolve("answered");
        return true;
    });
    const struct {
        std::string command;
        bool ok;
        std::string text;
    } cases[] = {
        {"throws", false, "command throws failed unexpectedly: out of order"},
        {"throws_other", false, "command throws_other failed unexpectedly"},
        {"keeps", false, "command keeps returned without an answer"},
        {"answers", true, "answered"},
    };
    // Calls go through route_call directly, with replies delivered on the fixture's loop. Answers
    // arrive in case order and are compared by index below.
    std::vector<Answer> answers;
    for (const auto& c : cases) {
        route_call(router(), CallSource{"main", config::CallOrigin::Local}, c.command, "{}",
                   loop.on_loop([&answers](bool ok, const nlohmann::json& value) {
                       answers.push_back(Answer{ok, value, 1});
                   }));
    }
    // Wait until every case has its answer. Then the late resolve, followed by a 200 ms run,
    // checks that no extra answer appears.
    ASSERT_TRUE(loop.run_until([&] { return answers.size() == std::size(cases); }));
    ASSERT_TRUE(kept.has_value());
    kept->resolve("late");
    loop.run_until([] { return false; }, std::chrono::milliseconds(200));
    ASSERT_EQ(answers.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(answers[i].ok, cases[i].ok) << cases[i].command;
        EXPECT_EQ(answers[i].value, cases[i].text) << cases[i].command;
    }

    // The handler assembled above takes this unknown name without answering. The queue's own text,
    // which starts with lowercase "command", is therefore cut to kErrorTextLimit and ends in an
    // ellipsis.
    Answer long_name = call(std::string(100'000, 'x'));
    const std::string text = long_name.value.get<std::string>();
    EXPECT_LE(text.size(), kErrorTextLimit);
    EXPECT_TRUE(text.starts_with("command xxx") && text.ends_with("\u2026")) << text.substr(0, 40);
}

// Two fs plug-ins are refused by their shared name. One fs plug-in gives the main window, a
// 32-character launch key, a router that points at the shell's own command table, and a resource
// folder equal to the executable's folder.
TEST(Assembly, ChoosesTheWindowMakesAKeyRefusesTwoPluginsOfOneNameAndTakesTheProgramsFolderForResources) {
    const config::AppContext context = config::app_context(config::PAGE_ASSETS);
    // Builds parts holding the given number of fs plug-ins, with the library's dispatcher as the
    // handler.
    auto parts = [&](int fs_plugins) {
        ShellParts made;
        for (int i = 0; i < fs_plugins; ++i) made.plugins.push_back(fs_plugin());
        made.handler = lib::dispatch_command;
        return made;
    };
    auto refused = assemble_shell(context, parts(2));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "plugin fs registered twice");

    auto assembled = assemble_shell(context, parts(1));
    ASSERT_OK(assembled);
    ASSERT_NE(assembled->window_config, nullptr);
    EXPECT_EQ(assembled->window_config->label, "main");
    EXPECT_EQ(assembled->launch_key.size(), 32u);
    // A second assembly from the same context gets a different key, so the key is made anew on
    // each assembly.
    EXPECT_NE(assembled->launch_key, assemble_shell(context, parts(1))->launch_key);
    EXPECT_EQ(assembled->router.commands, assembled->commands.get());
    const auto folder = assembled->router.app.resource_dir();
    ASSERT_OK(folder);
    const auto exe = platform::executable_path();
    ASSERT_TRUE(exe.has_value());
    EXPECT_EQ(*folder, platform::parent_folder(*exe));

    // With no window marked for creation, assembly fails instead of starting without a window.
    config::AppContext windowless = config::app_context(config::PAGE_ASSETS);
    for (auto& window : windowless.config.windows) window.create = false;
    auto none = assemble_shell(windowless, parts(1));
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "the configuration lists no window to create");
}

// Any valid JSON text, null included, parses as JSON. An empty body and non-JSON text stay bytes
// at their full length, six bytes for the raw case.
TEST(Bodies, ParseAsJsonOrStayBytes) {
    EXPECT_TRUE(std::holds_alternative<nlohmann::json>(*parse_body(R"({"a":1})")));
    EXPECT_TRUE(std::holds_alternative<nlohmann::json>(*parse_body("null")));
    EXPECT_TRUE(std::holds_alternative<bridge::BytesBody>(*parse_body("")));
    const auto bytes = parse_body("\x01\x02 raw");
    ASSERT_OK(bytes);
    ASSERT_TRUE(std::holds_alternative<bridge::BytesBody>(*bytes));
    EXPECT_EQ(std::get<bridge::BytesBody>(*bytes).size(), 6u);
    // Too deep to read is not the same as not JSON: no command takes it.
    const auto deep = parse_body(std::string(600, '['));
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error(), bridge::kJsonTooDeep);
    // The split is at the first bar after the prefix, so later bars stay in the command part.
    EXPECT_EQ(split_plugin_command("plugin:dialog|save"),
              (std::pair<std::string_view, std::string_view>{"dialog", "save"}));
    EXPECT_EQ(split_plugin_command("plugin:a|b|c"), (std::pair<std::string_view, std::string_view>{"a", "b|c"}));
}

}  // namespace
