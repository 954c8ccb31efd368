// The handler's contract through vonta-invoke: which names it takes, how it
// answers, and the argument errors, all before any engine exists.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

using nlohmann::json;
using namespace vonta::test;

// Runs every call in one harness process with no working folder and returns the answers as one
// JSON array, so a whole list is compared at once. A nonzero exit status fails the test, but the
// answers are still returned.
json answers_of(const std::vector<json>& calls) {
    auto run = run_harness(built_harness(), "", calls);
    EXPECT_EQ(run.exit_status, 0);
    return json(run.answers);
}

// Each name is a near miss of a real command. It differs by case, a blank, a missing or extra
// character, a hyphen instead of an underscore, or a trailing line feed or no-break space. Each
// must get the unknown-command answer.
TEST(Dispatch, OnlyExactNamesAreTaken) {
    const std::vector<std::string> names = {
        "Init_tts",  "INIT_TTS",           "init_tts ",  " init_tts",        "init_tt",
        "get_voice", "get_voicesx",        "save_audi",  "generate_speec",   "generate-speech",
        "",          "plugin:dialog|save", "init_tts\n", "get_voices\u00a0",
    };
    std::vector<json> calls, expected;
    for (const auto& name : names) {
        calls.push_back(call(name));
        expected.push_back(unknown(name));
    }
    EXPECT_EQ(answers_of(calls), json(expected));
}

// Each answer is checked twice, as parsed JSON and as the exact line written. The second check
// also pins the order of the voices and the absence of spaces. The last call carries a bytes
// payload instead of args and still gets the list.
TEST(Dispatch, GetVoicesAnswersTheFixedListWhateverTheBody) {
    const json voices = {"Bella", "Jasper", "Luna", "Bruno", "Rosie", "Hugo", "Kiki", "Leo"};
    const std::vector<json> calls = {
        call("get_voices"),
        call("get_voices", nullptr),
        call("get_voices", json::array({1, 2})),
        call("get_voices", {{"voice", 3}}),
        {{"cmd", "get_voices"}, {"bytes", {1, 2, 3}}},
    };
    auto run = run_harness(built_harness(), "", calls);
    ASSERT_EQ(run.answers.size(), calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(run.answers[i], ok(voices)) << calls[i];
        EXPECT_EQ(run.lines[i], R"({"ok":["Bella","Jasper","Luna","Bruno","Rosie","Hugo","Kiki","Leo"]})");
    }
}

struct ArgumentCase {
    json call;
    std::string expected;
};

// Builds the argument-error text: the key and the command in backquotes, then the reason. missing
// and bytes_payload pass their own reasons through it, so all three share one prefix.
std::string invalid(const std::string& command, const std::string& key, const std::string& reason) {
    return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}
std::string missing(const std::string& command, const std::string& key) {
    return invalid(command, key, "command " + command + " missing required key " + key);
}
std::string bytes_payload(const std::string& command, const std::string& key) {
    return invalid(
        command, key,
        "command " + command + " expected a value for key " + key + " but the IPC call used a bytes payload");
}

// Keys are checked in a fixed order per command, and the first failure is the one reported. A case
// that breaks a later key shows that key only when all earlier keys are good.
TEST(Dispatch, ArgumentErrorsNameTheFirstBadKeyInTheTablesOrder) {
    const std::string gs = "generate_speech", sa = "save_audio";
    // The cut keeps 100 characters: 99 'x' plus one 'é', then the ellipsis. A string of exactly
    // 100 characters is shown whole, with no ellipsis. In the last two cases the arguments are
    // valid, so the engine check fails instead. -1e39 passes as a speed because it decodes to
    // negative infinity.
    const std::vector<ArgumentCase> cases = {
        // generate_speech: text, voice, speed
        {call(gs), missing(gs, "text")},
        {call(gs, {{"voice", 1}, {"speed", "x"}}), missing(gs, "text")},  // later keys are not looked at
        {call(gs, nullptr), missing(gs, "text")},
        {call(gs, json::array({"text"})), missing(gs, "text")},
        {call(gs, "text"), missing(gs, "text")},
        {call(gs, {{"Text", "Hi"}}), missing(gs, "text")},  // keys match case-sensitively
        {call(gs, {{"text", nullptr}}), invalid(gs, "text", "invalid type: null, expected a string")},
        {call(gs, {{"text", 3}}), invalid(gs, "text", "invalid type: integer `3`, expected a string")},
        {call(gs, {{"text", {"a"}}}), invalid(gs, "text", "invalid type: sequence, expected a string")},
        {call(gs, {{"text", "Hi"}}), missing(gs, "voice")},
        {call(gs, {{"text", "Hi"}, {"voice", false}}),
         invalid(gs, "voice", "invalid type: boolean `false`, expected a string")},
        {call(gs, {{"text", "Hi"}, {"voice", "Leo"}}), missing(gs, "speed")},
        {call(gs, {{"text", "Hi"}, {"voice", "Leo"}, {"speed", "fast"}}),
         invalid(gs, "speed", "invalid type: string \"fast\", expected a 32-bit float")},
        // a string shown in a reason is cut after 100 characters ("é" is one)
        {call(gs, {{"text", "Hi"},
                   {"voice", "Leo"},
                   {"speed", std::string(99, 'x') + "\u00e9\u00e9" + std::string(100000, 'y')}}),
         invalid(gs, "speed",
                 "invalid type: string \"" + std::string(99, 'x') + "\u00e9\u2026\", expected a 32-bit float")},
        {call(gs, {{"text", "Hi"}, {"voice", "Leo"}, {"speed", std::string(100, 'x')}}),
         invalid(gs, "speed", "invalid type: string \"" + std::string(100, 'x') + "\", expected a 32-bit float")},
        {call(gs, {{"text", "Hi"}, {"voice", "Leo"}, {"speed", nullptr}}),
         invalid(gs, "speed", "invalid type: null, expected a 32-bit float")},
        {call(gs, {{"text", "Hi"}, {"voice", "Leo"}, {"speed", {{"x", 1}}}}),
         invalid(gs, "speed", "invalid type: map, expected a 32-bit float")},
        {call(gs, {{"text", "Hi"}, {"voice", "Leo"}, {"speed", true}}),
         invalid(gs, "speed", "invalid type: boolean `true`, expected a 32-bit float")},
        {{{"cmd", gs}, {"bytes", {123, 125}}}, bytes_payload(gs, "text")},
        // save_audio: audioBase64, outputPath
        {call(sa), missing(sa, "audioBase64")},
        {call(sa, {{"outputPath", 5}, {"audio_base64", "QQ=="}}), missing(sa, "audioBase64")},
        {call(sa, {{"audioBase64", 1.5}}),
         invalid(sa, "audioBase64", "invalid type: floating point `1.5`, expected a string")},
        {call(sa, {{"audioBase64", "QQ=="}}), missing(sa, "outputPath")},
        {call(sa, {{"audioBase64", "QQ=="}, {"outputPath", nullptr}}),
         invalid(sa, "outputPath", "invalid type: null, expected a string")},
        {{{"cmd", sa}, {"bytes", json::array()}}, bytes_payload(sa, "audioBase64")},
        // once the arguments are good, the missing engine is what fails
        {call(gs, {{"text", "Hi"}, {"voice", "Leo"}, {"speed", 1}, {"extra", "ignored"}}),
         "TTS engine not initialized"},
        {call(gs, {{"text", ""}, {"voice", "Nobody"}, {"speed", -1e39}}), "TTS engine not initialized"},
    };
    std::vector<json> calls;
    for (const auto& c : cases) calls.push_back(c.call);
    auto run = run_harness(built_harness(), "", calls);
    ASSERT_EQ(run.answers.size(), cases.size());
    // Every answer is compared as an err object, so every case must fail. All cases run in one
    // process, which shows that an error leaves later calls unaffected.
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(run.answers[i], err(cases[i].expected)) << cases[i].call;
}

// Each of the three lines nests 100,000 levels, far past the limit of 512. The deep value sits
// inside args, as args, or as the whole line. After each rejection a get_voices call must still
// get an ok answer, so the session survives.
TEST(Dispatch, ALineNestedTooDeepIsAnsweredAndTheNextCallStillIs) {
    HarnessSession session(built_harness(), "");
    const std::string deep = std::string(100'000, '[') + "1" + std::string(100'000, ']');
    const json too_deep = err("JSON nested deeper than 512 levels");
    const std::string good = R"({"cmd":"get_voices","args":{}})";
    for (const std::string& line : {R"({"cmd":"generate_speech","args":{"text":)" + deep + "}}",
                                    R"({"cmd":"save_audio","args":)" + deep + "}", deep}) {
        EXPECT_EQ(json::parse(session.send_text(line)), too_deep);
        // Only the first key of the answer is checked, since the voice list is covered elsewhere.
        EXPECT_EQ(json::parse(session.send_text(good)).begin().key(), "ok");
    }
    EXPECT_EQ(session.finish(), 0);
}

TEST(Dispatch, RejectionsTravelAsJsonStringsWithTheirCharactersIntact) {
    auto run =
        run_harness(built_harness(), "",
                    {call("generate_speech", {{"text", "Hi"}, {"voice", "Leo"}, {"speed", "say \"\\\" \u00e9"}})});
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_EQ(run.lines[0],
              R"({"err":"invalid args `speed` for command `generate_speech`: invalid type: string \"say \\\"\\\\\\\" )"
              "\u00e9"
              R"(\", expected a 32-bit float"})");
}

}  // namespace
