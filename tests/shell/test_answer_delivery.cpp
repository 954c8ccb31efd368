// The answers' way into the page: which road each answer takes, the scripts
// that carry it, and one order for all of them, whichever thread answers.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/answer_delivery.h"

using nlohmann::json;
using namespace vonta::shell;

namespace {

// Undoes what a piece's string literal escapes.
std::string unescape_literal(std::string_view body) {
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\') {
            out.push_back(body[i]);
            continue;
        }
        const char next = body[++i];
        if (next == 'n')
            out.push_back('\n');
        else if (next == 'r')
            out.push_back('\r');
        else if (next == 'u') {
            out.append(body.substr(i + 1, 4) == "2028" ? "\u2028" : "\u2029");
            i += 4;
        } else
            out.push_back(next);
    }
    return out;
}

TEST(SettleScripts, ASmallAnswerIsOneScriptThatJsonParseReads) {
    EXPECT_EQ(
        settle_scripts("c1_ok", "", {R"({"a":"b"})", {}}),
        std::vector<std::string>{R"(window.__vontaAnswer && window.__vontaAnswer("c1_ok", null, "{\"a\":\"b\"}");)"});
    EXPECT_EQ(
        settle_scripts("c2_err", "c1_ok", {R"("no")", {}}),
        std::vector<std::string>{R"(window.__vontaAnswer && window.__vontaAnswer("c2_err", "c1_ok", "\"no\"");)"});
}

TEST(SettleScripts, ALargeTextComesInPiecesOfWholeCharacters) {
    // Quotes, back slashes, line ends and the two line separators, with a
    // two-byte character across each piece boundary.
    std::string text = "{\"text\":\"";
    while (text.size() < 2 * kSettlePieceBytes + 100) text += "a\\\"b\\\\ \u2028\u2029\n\r\u00e9";
    text += "\"}";
    const std::vector<std::string> scripts = settle_scripts("c2_ok", "c1_ok", {text, {}});
    ASSERT_GE(scripts.size(), 4u);
    const std::string head = R"(window.__vontaPiece && window.__vontaPiece("c2_ok", ")";
    std::string joined;
    for (std::size_t i = 0; i + 1 < scripts.size(); ++i) {
        ASSERT_TRUE(scripts[i].starts_with(head) && scripts[i].ends_with("\");"));
        const std::string_view body =
            std::string_view(scripts[i]).substr(head.size(), scripts[i].size() - head.size() - 3);
        EXPECT_EQ(body.find_first_of("\n\r"), std::string_view::npos);
        EXPECT_EQ(body.find("\u2028"), std::string_view::npos);
        const std::string piece = unescape_literal(body);
        EXPECT_NE(static_cast<unsigned char>(piece.front()) & 0xC0, 0x80) << "piece " << i;
        joined += piece;
    }
    EXPECT_EQ(joined, text);
    EXPECT_EQ(scripts.back(), R"(window.__vontaAnswer && window.__vontaAnswer("c2_ok", "c1_ok", null);)");
}

// An answer with long strings: their pieces as they are, each a string
// literal, then the rest of the text as a string, with where each goes.
TEST(SettleScripts, AnAnswerWithLongStringsSendsTheirPiecesThenTheRestAndThePlaces) {
    vonta::bridge::SplitJsonText answer;
    answer.text = R"({"a":null,"b":[null],"q":"\""})";
    answer.long_strings = {{R"(["a"])", {R"("xy")", R"("z")"}}, {R"(["b",0])", {R"("w")"}}};
    EXPECT_TRUE(settles_by_script(answer));
    EXPECT_EQ(
        settle_scripts("c3_ok", "", answer),
        (std::vector<std::string>{
            R"(window.__vontaPiece && window.__vontaPiece("c3_ok", "xy");)",
            R"(window.__vontaPiece && window.__vontaPiece("c3_ok", "z");)",
            R"(window.__vontaPiece && window.__vontaPiece("c3_ok", "w");)",
            R"(window.__vontaAnswer && window.__vontaAnswer("c3_ok", null, "{\"a\":null,\"b\":[null],\"q\":\"\\\"\"}", [[["a"],2],[["b",0],1]]);)",
        }));
    EXPECT_FALSE(settles_by_script({R"({"a":"b"})", {}}));
    EXPECT_TRUE(settles_by_script({std::string(kScriptAnswerBytes, ' '), {}}));
}

// Stands in for the window's thread and the page: posted tasks run when the
// test says, scripts are kept with their `done` until the test finishes them.
struct Window {
    std::deque<AnswerDelivery::Task> tasks;
    std::vector<std::thread::id> posted_from;
    std::vector<std::string> scripts;  // as sent, in order
    std::deque<AnswerDelivery::Task> on_their_way;
    std::vector<SchemeResponse> responses;

    AnswerDelivery delivery{[this](AnswerDelivery::Task task) {
                                posted_from.push_back(std::this_thread::get_id());
                                tasks.push_back(std::move(task));
                            },
                            [this](const std::string& script, AnswerDelivery::Task done) {
                                scripts.push_back(script);
                                on_their_way.push_back(std::move(done));
                            }};

    void run_tasks() {
        while (!tasks.empty()) {
            AnswerDelivery::Task task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }
    // Lets the page finish every script, including those sent meanwhile.
    void finish_scripts() {
        while (!on_their_way.empty()) {
            AnswerDelivery::Task done = std::move(on_their_way.front());
            on_their_way.pop_front();
            done();
        }
    }
    Reply scheme(const std::string& name) {
        return delivery.scheme_reply({name + "_ok", name + "_err"},
                                     [this](SchemeResponse response) { responses.push_back(std::move(response)); });
    }
};

json recording() { return json{{"audio_base64", std::string(kScriptAnswerBytes + 3, 'A')}, {"duration_secs", 1.5}}; }

TEST(AnswerDelivery, EachAnswerNamesTheOneBeforeItWhicheverRoadEitherTook) {
    Window window;
    window.scheme("gen0")(true, recording());
    window.scheme("voices0")(true, json::array({"Bella"}));
    window.delivery.channel_reply({"gen1_ok", "gen1_err"})(true, recording());
    window.delivery.channel_reply({"voices1_ok", "voices1_err"})(false, "no");
    window.scheme("voices2")(false, "Command x not found");
    // Nothing reaches the page before the window's thread runs.
    EXPECT_TRUE(window.scripts.empty());
    EXPECT_TRUE(window.responses.empty());
    window.run_tasks();

    ASSERT_EQ(window.responses.size(), 3u);
    EXPECT_TRUE(window.responses[0].ok);
    EXPECT_EQ(window.responses[0].status, kAnswerByScript);
    EXPECT_EQ(window.responses[0].body, "");
    EXPECT_EQ(window.responses[0].after, "");
    EXPECT_TRUE(window.responses[1].ok);
    EXPECT_EQ(window.responses[1].status, "ok");
    EXPECT_EQ(window.responses[1].body, R"(["Bella"])");
    EXPECT_EQ(window.responses[1].after, "gen0_ok");
    EXPECT_FALSE(window.responses[2].ok);
    EXPECT_EQ(window.responses[2].status, "error");
    EXPECT_EQ(window.responses[2].body, R"("Command x not found")");
    EXPECT_EQ(window.responses[2].after, "voices1_ok");

    // Two scripts on their way at most; the rest follow as those finish.
    EXPECT_EQ(window.scripts.size(), static_cast<std::size_t>(kScriptsOnTheirWay));
    window.finish_scripts();
    std::vector<std::string> answers;
    for (const std::string& script : window.scripts) {
        // Up to the end of its second argument, the call answered before.
        if (script.starts_with("window.__vontaAnswer"))
            answers.push_back(script.substr(0, script.find(", ", script.find(", ", script.find('(')) + 2)));
    }
    EXPECT_EQ(answers, (std::vector<std::string>{
                           R"(window.__vontaAnswer && window.__vontaAnswer("gen0_ok", null)",
                           R"(window.__vontaAnswer && window.__vontaAnswer("gen1_ok", "voices0_ok")",
                           R"(window.__vontaAnswer && window.__vontaAnswer("voices1_err", "gen1_ok")",
                       }));
    // Each answer's pieces come before its end, and after the answer before.
    std::vector<std::string> calls;
    for (const std::string& script : window.scripts) {
        const std::size_t open = script.find("(\"") + 2;
        std::string call = script.substr(open, script.find('"', open) - open);
        if (calls.empty() || calls.back() != call) calls.push_back(call);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"gen0_ok", "gen1_ok", "voices1_err"}));
}

TEST(AnswerDelivery, WritesTheAnswerWhereItIsGivenAndHandsItOnOnTheWindowsThread) {
    Window window;
    const Reply reply = window.scheme("gen0");
    std::thread worker([&reply] { reply(true, recording()); });
    const std::thread::id worker_id = worker.get_id();
    worker.join();
    ASSERT_EQ(window.posted_from.size(), 1u);
    EXPECT_EQ(window.posted_from[0], worker_id);
    EXPECT_TRUE(window.responses.empty());
    window.run_tasks();
    ASSERT_EQ(window.responses.size(), 1u);
    EXPECT_EQ(window.responses[0].status, kAnswerByScript);
}

// The page's bridge can finish a script within the call that runs it.
TEST(AnswerDelivery, AScriptThatFinishesAtOnceStillSendsTheRestInOrder) {
    std::vector<std::string> scripts;
    std::deque<AnswerDelivery::Task> tasks;
    AnswerDelivery delivery([&tasks](AnswerDelivery::Task task) { tasks.push_back(std::move(task)); },
                            [&scripts](const std::string& script, AnswerDelivery::Task done) {
                                scripts.push_back(script);
                                done();
                            });
    delivery.channel_reply({"a_ok", "a_err"})(true, json{{"x", std::string(3 * kSettlePieceBytes, 'x')}});
    delivery.channel_reply({"b_ok", "b_err"})(true, 1);
    while (!tasks.empty()) {
        tasks.front()();
        tasks.pop_front();
    }
    ASSERT_GE(scripts.size(), 3u);
    EXPECT_TRUE(scripts[0].starts_with(R"(window.__vontaPiece && window.__vontaPiece("a_ok")"));
    EXPECT_EQ(scripts.back(), R"(window.__vontaAnswer && window.__vontaAnswer("b_ok", "a_ok", "1");)");
}

}  // namespace
