// The page's half of a large answer: the bridge script and the settle
// scripts run in JavaScriptCore, the web view's own engine, and the value
// that the page's call settles with is the answer the shell sent.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>
#include <vector>

#include "bridge/json_text.h"
#include "shell/bridge_script.h"
#include "shell/ipc.h"
#include "support/result_assert.h"

using nlohmann::json;
using namespace vonta::shell;

namespace {

// What the bridge touches of a window, with a command scheme that always
// answers "by script", and the ids of the last call kept for the test.
std::string window_stand_in() {
    return std::string(R"JS(
var window = globalThis;
var document = { addEventListener() {} };
var location = { origin: "vonta://localhost" };
var crypto = { getRandomValues(words) { for (let i = 0; i < words.length; i++) words[i] = 7 * i + 1; return words; } };
var lastCall = null;
window.fetch = (url, init) => {
  lastCall = init.headers;
  return Promise.resolve({ headers: { get: (name) => name === ")JS") +
           std::string(kStatusHeader) + "\" ? \"" + std::string(kAnswerByScript) + R"JS(" : null } });
};
)JS";
}

class PageSettle : public ::testing::Test {
protected:
    // One page for all the tests, as the bridge is placed once. It is never
    // released: JavaScriptCore is built without RTTI, and the sanitizer's
    // type check misreads the shared pointers that its teardown releases.
    static JSCContext* page() {
        static JSCContext* const context = [] {
            JSCContext* made = jsc_context_new();
            for (const std::string& script : {window_stand_in(), bridge_script("0123456789abcdef0123456789abcdef")})
                g_object_unref(jsc_context_evaluate(made, script.c_str(), static_cast<gssize>(script.size())));
            return made;
        }();
        return context;
    }
    void SetUp() override { context_ = page(); }

    // Runs a script; the promise jobs it starts run before this returns.
    std::string run(const std::string& script) {
        JSCValue* value = jsc_context_evaluate(context_, script.c_str(), static_cast<gssize>(script.size()));
        JSCException* exception = jsc_context_get_exception(context_);
        EXPECT_EQ(exception, nullptr) << (exception ? jsc_exception_report(exception) : "");
        if (exception) jsc_context_clear_exception(context_);
        char* text = jsc_value_to_string(value);
        std::string out = text ? text : "";
        g_free(text);
        g_object_unref(value);
        return out;
    }

    // Calls the bridge, settles the call with `answer` the way the shell does
    // and gives back the JSON text of what the call settled with.
    std::string settle_with(const json& answer) {
        run(R"JS(var settled = "pending";
            window.vontaBridge.invoke("generate_speech", {}).then(
              (value) => { settled = JSON.stringify(value); },
              (error) => { settled = "rejected: " + error; });)JS");
        const std::string id = run("lastCall[\"" + std::string(kCallbackHeader) + "\"]");
        for (const std::string& script : settle_scripts(id, answer_text(answer))) run(script);
        return run("settled");
    }

    JSCContext* context_ = nullptr;
};

TEST_F(PageSettle, TheCallSettlesWithTheAnswerWhateverRoadItTook) {
    const std::string recording(2 * kSettlePieceBytes + 5, 'Q');
    std::string text;
    while (text.size() < kScriptAnswerBytes) text += "a\"b\\c\n\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80 ";
    std::vector<json> medium;
    for (int i = 0; i < 20; ++i) medium.push_back(std::string(kSettlePieceBytes / 8, static_cast<char>('a' + i % 26)));
    const struct {
        const char* what;
        json answer;
    } cases[] = {
        {"a small answer", json{{"audio_base64", "UklGRg=="}, {"duration_secs", 0.5}}},
        {"a recording", json{{"audio_base64", recording}, {"duration_secs", 287.9}}},
        // Set by assignment, "__proto__" would change the prototype and be missing.
        {"long strings deep down, and a key that names the prototype",
         json{{"list", json::array({1, text, json{{"__proto__", recording}, {"inner", recording}}})},
              {"short", "kept"}}},
        {"a long string as the whole answer", json(recording)},
        {"a long text of short strings", json(medium)},
    };
    for (const auto& c : cases) {
        const std::string settled = settle_with(c.answer);
        const auto read = vonta::bridge::parse_json_body(settled);
        ASSERT_OK(read) << c.what << ": " << settled.substr(0, 200);
        EXPECT_TRUE(*read == c.answer) << c.what;
    }
}

// Pieces of a call that is no longer waiting, as after the page reloaded,
// are dropped and leave the next call unharmed.
TEST_F(PageSettle, PiecesOfACallNobodyWaitsForAreDropped) {
    const json answer = {{"audio_base64", std::string(kScriptAnswerBytes, 'Z')}};
    for (const std::string& script : settle_scripts("c99_gone", answer_text(answer))) run(script);
    EXPECT_EQ(settle_with(json{{"ok", true}}), R"({"ok":true})");
}

}  // namespace
