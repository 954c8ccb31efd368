// The page's half of the answers' way: the bridge script runs in
// JavaScriptCore, the web view's own engine, and the shell's answers reach
// it through the real answer delivery, as response bodies and as scripts.
// What the page's calls settle with, and in which order, is what the shell
// answered.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <deque>
#include <string>
#include <vector>

#include "bridge/json_text.h"
#include "shell/answer_delivery.h"
#include "shell/bridge_script.h"
#include "shell/ipc.h"
#include "support/result_assert.h"

using nlohmann::json;
using namespace vonta::shell;

namespace {

// What the bridge touches of a window. The command scheme's requests wait
// in `requests` until the test responds to them; with `schemeFails`, each
// request fails and the bridge turns to the channel, whose messages wait in
// `messages`. `track` keeps the order in which calls settle and with what.
// The ids are drawn from `seed`, not at random.
std::string window_stand_in() {
    return std::string(R"JS(
var window = globalThis;
var document = { addEventListener() {} };
var location = { origin: "vonta://localhost" };
var seed = 1, draws = 0;
var crypto = { getRandomValues(words) { for (let i = 0; i < words.length; i++) words[i] = seed * 1000003 + ++draws; return words; } };
var requests = [];
var messages = [];
var schemeFails = false;
window.fetch = (url, init) => new Promise((resolve, reject) => {
  if (schemeFails) reject(new TypeError("Load failed"));
  else requests.push({ ok: init.headers[")JS") +
           std::string(kCallbackHeader) + R"JS("], err: init.headers[")JS" + std::string(kErrorHeader) +
           R"JS("], resolve });
});
var respond = (index, status, after, body) => {
  const headers = { ")JS" +
           std::string(kStatusHeader) + R"JS(": status, ")JS" + std::string(kAfterHeader) + R"JS(": after || null };
  requests[index].resolve({ headers: { get: (name) => headers[name] ?? null }, text: () => Promise.resolve(body) });
};
window.webkit = { messageHandlers: { ")JS" +
           std::string(kChannelName) + R"JS(": {
  postMessage(message) { messages.push({ ok: message.callback, err: message.error }); return Promise.resolve(null); },
} } };
var settled = [];
var track = (name, promise) => promise.then(
  (value) => settled.push([name, "ok", JSON.stringify(value)]),
  (error) => settled.push([name, "rejected", String(error)]));
)JS";
}

// Escapes a text for a double-quoted JavaScript string.
std::string js_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        if (c == '\n')
            out += "\\n";
        else
            out.push_back(c);
    }
    return out + "\"";
}

class PageSettle : public ::testing::Test {
protected:
    // One page for each road, as the bridge is placed once and, once a
    // request has failed, keeps to the channel. They are never released:
    // JavaScriptCore is built without RTTI, and the sanitizer's type check
    // misreads the shared pointers that its teardown releases.
    static JSCContext* make_page(bool over_channel) {
        JSCContext* made = jsc_context_new();
        // Each page draws ids of its own, as random ones would be.
        const std::string road = over_channel ? "schemeFails = true; seed = 2;" : "";
        for (const std::string& script : {window_stand_in(), road, bridge_script("0123456789abcdef0123456789abcdef")})
            g_object_unref(jsc_context_evaluate(made, script.c_str(), static_cast<gssize>(script.size())));
        return made;
    }
    static JSCContext* page(bool over_channel) {
        static JSCContext* const scheme = make_page(false);
        static JSCContext* const channel = make_page(true);
        return over_channel ? channel : scheme;
    }
    // The page that the calls from here on go to.
    void use_road(bool over_channel) {
        over_channel_ = over_channel;
        context_ = page(over_channel);
        run("settled = []; requests = []; messages = [];");
    }
    void SetUp() override { use_road(false); }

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

    // The window's thread: runs what was posted to it, the scripts' `done`
    // among them, until nothing is left.
    void run_window() {
        while (!window_.empty()) {
            AnswerDelivery::Task task = std::move(window_.front());
            window_.pop_front();
            task();
        }
    }

    // Calls the bridge under `name`; returns the call's ids as the shell
    // gets them, over the road that the bridge takes now.
    CallIds call(const std::string& name) {
        run("track(" + js_string(name) + ", window.vontaBridge.invoke(\"generate_speech\", {}));");
        const std::string list = over_channel_ ? "messages" : "requests";
        const std::string last = list + "[" + list + ".length - 1]";
        return CallIds{run(last + ".ok"), run(last + ".err")};
    }

    // The shell's reply to the last call made, over its road.
    Reply reply_to_last(const CallIds& ids) {
        if (over_channel_) return delivery_.channel_reply(ids);
        const std::string index = run("String(requests.length - 1)");
        return delivery_.scheme_reply(ids, [this, index](SchemeResponse response) {
            run("respond(" + index + ", " + js_string(response.status) + ", " + js_string(response.after) + ", " +
                js_string(response.body) + ");");
        });
    }

    std::string settled() { return run("JSON.stringify(settled)"); }

    JSCContext* context_ = nullptr;
    bool over_channel_ = false;
    std::deque<AnswerDelivery::Task> window_;
    AnswerDelivery delivery_{[this](AnswerDelivery::Task task) { window_.push_back(std::move(task)); },
                             [this](const std::string& script, AnswerDelivery::Task done) {
                                 run(script);
                                 window_.push_back(std::move(done));
                             }};
};

json recording(std::size_t chars) { return json{{"audio_base64", std::string(chars, 'Q')}, {"duration_secs", 287.9}}; }

TEST_F(PageSettle, TheCallSettlesWithTheAnswerWhateverRoadItTook) {
    std::string text;
    while (text.size() < kScriptAnswerBytes) text += "a\"b\\c\n\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80 ";
    std::vector<json> medium;
    for (int i = 0; i < 20; ++i) medium.push_back(std::string(kSettlePieceBytes / 8, static_cast<char>('a' + i % 26)));
    const std::string long_string(2 * kSettlePieceBytes + 5, 'Q');
    // As an object literal, "__proto__" would set the prototype and be
    // missing from the value.
    const json prototype_key = json::parse(R"({"__proto__":{"polluted":true},"a":[1,{"__proto__":null}]})");
    const struct {
        const char* what;
        json answer;
    } cases[] = {
        {"a small answer", json{{"audio_base64", "UklGRg=="}, {"duration_secs", 0.5}}},
        {"a recording", recording(2 * kSettlePieceBytes + 5)},
        {"long strings deep down, one under a key that names the prototype",
         json{{"list", json::array({1, text, json{{"__proto__", long_string}, {"inner", long_string}}})},
              {"short", "kept"}}},
        {"a long string as the whole answer", json(long_string)},
        {"a long text of short strings", json(medium)},
        {"a small answer with keys that name the prototype", prototype_key},
        {"a large one with the same keys", json{{"pad", std::string(kScriptAnswerBytes, 'p')}, {"v", prototype_key}}},
    };
    for (const bool over_channel : {false, true}) {
        use_road(over_channel);
        for (const auto& c : cases) {
            const CallIds ids = call(c.what);
            reply_to_last(ids)(true, c.answer);
            run_window();
        }
        const auto read = vonta::bridge::parse_json_body(settled());
        ASSERT_OK(read);
        ASSERT_EQ(read->size(), std::size(cases)) << over_channel;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const json& got = (*read)[i];
            EXPECT_EQ(got[0], cases[i].what);
            EXPECT_EQ(got[1], "ok") << cases[i].what << ": " << got[2];
            const auto value = vonta::bridge::parse_json_body(got[2].get<std::string>());
            ASSERT_OK(value) << cases[i].what;
            EXPECT_TRUE(*value == cases[i].answer) << cases[i].what << (over_channel ? " over the channel" : "");
        }
    }
}

// A small answer given right after a large one settles after it, whichever
// road each takes: by script, as the body of a response, or over the channel.
TEST_F(PageSettle, AnswersSettleInTheOrderTheShellGaveThem) {
    for (const bool over_channel : {false, true}) {
        use_road(over_channel);
        std::vector<std::pair<std::string, Reply>> replies;
        for (int i = 0; i < 3; ++i) {
            for (const std::string name : {"gen", "voices"}) {
                const CallIds ids = call(name + std::to_string(i));
                replies.emplace_back(name, reply_to_last(ids));
            }
        }
        // The commands run and answer one after the other; the window's
        // thread hands the answers on meanwhile.
        for (auto& [name, reply] : replies) {
            if (name == "gen")
                reply(true, recording(3 * kSettlePieceBytes));
            else
                reply(true, json::array({"Bella", "Jasper"}));
        }
        run_window();
        EXPECT_EQ(run("settled.map(([name]) => name).join(' ')"), "gen0 voices0 gen1 voices1 gen2 voices2")
            << (over_channel ? "over the channel" : "over the command scheme");
    }
}

// A rejection keeps its place too, and a refusal made before any command ran
// settles at once.
TEST_F(PageSettle, ErrorsKeepTheirPlaceAndARefusalSettlesAtOnce) {
    Reply gen = reply_to_last(call("gen"));
    Reply failing = reply_to_last(call("failing"));
    call("refused");
    run("respond(2, null, null, 'call from an unknown web view');");
    gen(true, recording(kScriptAnswerBytes));
    failing(false, "Command failing not found");
    run_window();
    EXPECT_EQ(run("settled.map(([name, how]) => name + ' ' + how).join(', ')"),
              "refused rejected, gen ok, failing rejected");
    EXPECT_EQ(run("settled.filter(([, how]) => how === 'rejected').map(([, , reason]) => reason).join(' / ')"),
              "call from an unknown web view / Command failing not found");
}

// Pieces of a call that is no longer waiting, as after the page reloaded,
// are dropped, and the answer after it waits for nothing.
TEST_F(PageSettle, PiecesOfACallNobodyWaitsForAreDropped) {
    delivery_.channel_reply({"c99_gone", "c99_err"})(true,
                                                     json{{"audio_base64", std::string(kScriptAnswerBytes, 'Z')}});
    run_window();
    reply_to_last(call("after reload"))(true, json{{"ok", true}});
    run_window();
    EXPECT_EQ(settled(), R"([["after reload","ok","{\"ok\":true}"]])");
}

}  // namespace
