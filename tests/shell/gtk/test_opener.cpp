// The router with the back end's plug-ins: what they answer before anything
// of the toolkit is touched, their refusals of bad arguments included.
#include <gtest/gtest.h>

#include <string>

#include "common/quoted.h"
#include "shell/gtk/gtk_plugins.h"
#include "shell/production_shell.h"

using namespace vonta;
using namespace vonta::shell;
using vonta::shell::test_support::Answer;

namespace {

// The plug-ins in the order the shell adds them.
class GtkRouter : public vonta::shell::test_support::ProductionShell {
protected:
    std::vector<std::unique_ptr<Plugin>> program_plugins() override {
        std::vector<std::unique_ptr<Plugin>> list;
        list.push_back(opener_plugin());
        list.push_back(fs_plugin());
        list.push_back(dialog_plugin());
        return list;
    }
    std::unique_ptr<Plugin> back_end_window_plugin() override { return window_plugin(); }
};

TEST_F(GtkRouter, TheOpenerOpensOnlyAddressesOfItsScope) {
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/", "HTTP://example.com",
                            "vonta://localhost/index.html", ""}) {
        Answer answer = call("plugin:opener|open_url", nlohmann::json{{"url", url}}.dump());
        EXPECT_FALSE(answer.ok) << url;
        EXPECT_EQ(answer.value, std::string("Not allowed to open url ") + url);
    }
    Answer no_url = call("plugin:opener|open_url", "{}");
    EXPECT_EQ(no_url.value,
              "invalid args `url` for command `plugin:opener|open_url`: command "
              "plugin:opener|open_url missing required key url");
}

TEST_F(GtkRouter, ARefusedPathOrAddressIsRepeatedOnlyInPart) {
    // A megabyte of one letter: the text keeps what fits in the limit of an
    // error text, then "…", and the words around it stay whole.
    const std::string huge(1'000'000, 'x');
    const std::string shown = huge.substr(0, kErrorTextLimit - 3) + "\u2026";
    const std::string fs_refusal = " (the file-system scope allows no path)";
    const struct {
        const char* command;
        nlohmann::json args;
        std::string text;
    } cases[] = {
        {"plugin:fs|read_file", {{"path", huge}}, "forbidden path: " + shown + fs_refusal},
        {"plugin:fs|write_file", {{"path", huge}}, "forbidden path: " + shown + fs_refusal},
        {"plugin:fs|exists", {{"path", huge}}, "forbidden path: " + shown + fs_refusal},
        {"plugin:opener|open_url", {{"url", huge}}, "Not allowed to open url " + shown},
        // Too long a name for the file system, so it names no file.
        {"plugin:opener|reveal_item_in_dir", {{"path", huge}}, "Failed to reveal " + shown + ": no such file"},
        {"plugin:opener|reveal_item_in_dir", {{"paths", {huge}}}, "Failed to reveal " + shown + ": no such file"},
    };
    for (const auto& c : cases) {
        Answer answer = call(c.command, c.args.dump());
        EXPECT_FALSE(answer.ok) << c.command;
        EXPECT_EQ(answer.value, c.text) << c.command;
    }
}

// An array nested `levels` deep around a 1, as a body's argument value.
std::string nested(std::size_t levels) { return std::string(levels, '[') + "1" + std::string(levels, ']'); }

TEST_F(GtkRouter, ARejectedValueIsDescribedByItsKindNotEchoed) {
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
         "invalid args `rid` for command `plugin:fs|read_text_file_lines_next`: invalid type: string \"" +
             std::string(100, 'x') + "\u2026\", expected a resource id"},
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

TEST_F(GtkRouter, AValueNestedTooDeepIsRefusedAndTheNextCallIsAnswered) {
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

}  // namespace
