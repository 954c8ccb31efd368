// generate_speech through vonta-invoke: the real engine (eSpeak NG, ONNX
// Runtime, the stand-in model) for what reaches synthesis and what comes back,
// stand-in syntheses of chosen lengths for the duration, and one that throws
// for the poisoned engine.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "bridge/json_text.h"
#include "common/quoted.h"
#include "harness.h"
#include "lib/base64.h"
#include "support/result_assert.h"
#include "tts/synthesis.h"

namespace {

using nlohmann::json;
using namespace vonta::test;

// Gives each test a fresh temporary root with the model files under app/models. An installed
// harness runs with that root as its working folder, and the engine is already initialized.
// TearDown closes the session before the root is deleted.
class GenerateSpeech : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vonta-speech-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        place_model(root_ + "/app/models");
        session_ = std::make_unique<HarnessSession>(install_harness(root_ + "/app"), root_);
        ASSERT_EQ(session_->send(call("init_tts")), ok("initialized"));
    }
    void TearDown() override {
        if (session_) session_->finish();
        fs::remove_all(root_);
    }
    static json speech(const std::string& text, const std::string& voice, json speed) {
        return call("generate_speech", {{"text", text}, {"voice", voice}, {"speed", std::move(speed)}});
    }
    // Adds a synthesis instruction beside the call. The harness reads it to produce output of a
    // chosen length, to fail with a given text, or to throw.
    static json with_synthesis(json c, json how) {
        c["synthesis"] = std::move(how);
        return c;
    }

    std::string root_;
    std::unique_ptr<HarnessSession> session_;
};

// Each answer line is compared byte for byte with one built from a separate engine's direct
// synthesis on the same files. So output must be repeatable, and the integer speed 1 must arrive
// as 1.0f.
TEST_F(GenerateSpeech, AnswersTheEnginesWavAsBase64WithItsDuration) {
    auto engine = vonta::tts::TtsEngine::create(root_ + "/app/models/kitten_tts_nano_v0_8.onnx",
                                                root_ + "/app/models/voices.npz");
    ASSERT_OK(engine);
    struct Case {
        std::string text, voice;
        json speed;
        float engine_speed;
    };
    // Arguments reach the engine unchanged: any voice name, any speed, the
    // text untrimmed; the integer 1 is the float 1.
    const std::vector<Case> cases = {
        {"Hello world.", "Jasper", 1, 1.0f},
        {"Hello world.", "Jasper", 1.0, 1.0f},
        {"  Two sentences. Here!  ", "Hugo", 0.5, 0.5f},
        {"Hello world.", "Nobody", 2.25, 2.25f},
    };
    for (const auto& c : cases) {
        const std::string line = session_->send_line(speech(c.text, c.voice, c.speed));
        auto wav = vonta::tts::synthesize_wav(*engine, c.text, c.voice, c.engine_speed);
        ASSERT_OK(wav);
        ASSERT_GT(wav->size(), 44u);
        // Counts two bytes per sample after the 44 header bytes, at 24000 samples per second. For
        // example, 48044 bytes give (48044 - 44) / 2 = 24000 samples, which is 1.0 seconds.
        const double duration = static_cast<double>((wav->size() - 44) / 2) / 24000.0;
        EXPECT_EQ(line, R"({"ok":{"audio_base64":")" + vonta::lib::base64_encode(*wav) + R"(","duration_secs":)" +
                            vonta::bridge::format_json_number(duration) + "}}")
            << c.text << " / " << c.voice;
    }
}

// Lengths up to 44 give zero rather than a negative count, and an odd byte left over is dropped.
// So 45 gives 0.0 and 48045 gives 1.0, while 46 gives one sample, 1/24000. The strings also pin
// the number format: whole values keep ".0" and small values have no exponent.
TEST_F(GenerateSpeech, TheDurationCountsWholeSamplesAfterTheHeader) {
    const std::vector<std::pair<std::size_t, std::string>> cases = {
        {0, "0.0"},
        {43, "0.0"},
        {44, "0.0"},
        {45, "0.0"},
        {46, "0.000041666666666666665"},
        {56, "0.00025"},
        {48044, "1.0"},
        {48045, "1.0"},
        {48046, "1.0000416666666667"},
    };
    for (const auto& [length, duration] : cases) {
        const std::string line = session_->send_line(with_synthesis(speech("x", "Leo", 1), {{"length", length}}));
        std::vector<std::uint8_t> bytes(length);
        for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
        EXPECT_EQ(line, R"({"ok":{"audio_base64":")" + vonta::lib::base64_encode(bytes) + R"(","duration_secs":)" +
                            duration + "}}")
            << length;
    }
}

// The failure text carries quotes and a backslash and must come back unchanged as the err string.
// The next normal request still succeeds, so a returned failure does not poison the engine.
TEST_F(GenerateSpeech, ASynthesisFailureIsPassedOnAndTheEngineStaysUsable) {
    const std::string text = "Failed to run espeak-ng: \"quoted\" C:\\path";
    EXPECT_EQ(session_->send(with_synthesis(speech("Hi.", "Leo", 1), {{"fail", text}})), err(text));
    const json next = session_->send(speech("Hi.", "Leo", 1));
    EXPECT_TRUE(next.contains("ok")) << next;
}

TEST_F(GenerateSpeech, ErrorTextsOfAnyLengthReachThePageCutToTheLimit) {
    const std::string prefix = "espeak-ng error: ";
    // The cut text is exactly kErrorTextLimit bytes: the prefix, the fill, then the three-byte
    // UTF-8 ellipsis.
    const std::string cut = prefix + std::string(vonta::kErrorTextLimit - prefix.size() - 3, 'w') + "\u2026";
    // A stand-in eSpeak NG beside the program, where the search looks first,
    // that floods its standard error with 50 MB and fails.
    const std::string espeak = root_ + "/app/espeak-ng";
    // The script writes 50,000,000 'w' characters to standard error and exits with status 1. The
    // answer must hold only the cut text.
    write_text(espeak, "#!/bin/sh\nhead -c 50000000 /dev/zero | tr '\\0' w >&2\nexit 1\n");
    ASSERT_EQ(::chmod(espeak.c_str(), 0755), 0);
    EXPECT_EQ(session_->send(speech("Hello there.", "Leo", 1)), err(cut));
    fs::remove(espeak);
    // Any other failure text is bounded at the command's boundary too, with
    // its start intact: a failure of the synthesis, then an exception in it.
    const std::string huge = std::string(3'000'000, 'x');
    const struct {
        const char* how;
        std::string text, start;
    } cases[] = {{"fail", "inference: " + huge, "inference: xx"},
                 {"throw", huge, "command generate_speech failed unexpectedly: xx"}};
    // A returned failure and a thrown exception, each with a 3,000,000-character text, both come
    // back at exactly the limit. The start is kept, and the ellipsis follows the last kept 'x'.
    for (const auto& c : cases) {
        const std::string text =
            session_->send(with_synthesis(speech("Hi.", "Leo", 1), {{c.how, c.text}})).value("err", "");
        EXPECT_EQ(text.size(), vonta::kErrorTextLimit) << c.how;
        EXPECT_TRUE(text.starts_with(c.start)) << c.how;
        EXPECT_TRUE(text.ends_with("x\u2026")) << c.how;
    }
}

TEST_F(GenerateSpeech, ANulCharacterFailsTheGenerationRatherThanCuttingTheText) {
    // eSpeak NG would see only "before"; the rest would never be spoken.
    using namespace std::string_literals;
    // An embedded nul is rejected as an error, and the next request succeeds, so this failure does
    // not poison the engine either.
    EXPECT_EQ(session_->send(speech("before\0after words."s, "Leo", 1)),
              err("Failed to run espeak-ng: nul byte found in provided data"));
    const json next = session_->send(speech("after words.", "Leo", 1));
    EXPECT_TRUE(next.contains("ok")) << next;
}

// After the throw, every later generation gets the poisoned-lock error, even one with a harmless
// length instruction. Argument errors, init_tts and save_audio still answer as usual.
TEST_F(GenerateSpeech, AnExceptionInsideSynthesisPoisonsTheEngineForGood) {
    EXPECT_EQ(session_->send(with_synthesis(speech("Hi.", "Leo", 1), {{"throw", "engine fault"}})),
              err("command generate_speech failed unexpectedly: engine fault"));
    const json poisoned = err("Engine lock error: poisoned lock: another task failed inside");
    EXPECT_EQ(session_->send(speech("Hi.", "Leo", 1)), poisoned);
    EXPECT_EQ(session_->send(with_synthesis(speech("Hi.", "Leo", 1), {{"length", 100}})), poisoned);
    // Arguments are still decoded first; the other commands go on as before.
    EXPECT_EQ(
        session_->send(call("generate_speech", {{"voice", "Leo"}})),
        err("invalid args `text` for command `generate_speech`: command generate_speech missing required key text"));
    EXPECT_EQ(session_->send(call("init_tts")), ok("already_initialized"));
    EXPECT_EQ(session_->send(call("save_audio", {{"audioBase64", "QUJD"}, {"outputPath", root_ + "/after.wav"}})),
              ok(nullptr));
    EXPECT_EQ(read_file(root_ + "/after.wav"), "ABC");
    EXPECT_EQ(session_->send(speech("Hi.", "Leo", 1)), poisoned);
}

}  // namespace
