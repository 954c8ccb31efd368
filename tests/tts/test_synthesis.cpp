/*
 * Checks synthesize_wav end to end by comparing its bytes with a WAV built independently. That
 * reference comes from eSpeak NG phonemes and stand_in::expected_waveform, chunk by chunk. A
 * single engine is loaded on first use and shared by every test. CountedRun points the stage
 * counters at its own StageTimes for its lifetime, so a test can count eSpeak NG calls, style
 * reads and model runs. Further tests cover how the voice name and speed reach the model, text
 * that yields no audio, and how the first failing stage ends the whole call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/fake_program.h"
#include "support/result_assert.h"
#include "support/stand_in.h"
#include "tts/chunking.h"
#include "tts/engine.h"
#include "tts/phonemize.h"
#include "tts/stage_times.h"
#include "tts/synthesis.h"
#include "tts/wav.h"

namespace vonta::tts {
namespace {

namespace stand_in = test::stand_in;

// The engine is built on first use and kept for the rest of the test binary. A load failure
// throws, which fails whichever test first asks for the engine.
const TtsEngine& engine() {
    static const std::unique_ptr<TtsEngine> loaded = [] {
        auto made = TtsEngine::create(stand_in::model_path(), stand_in::voices_path());
        if (!made) throw std::runtime_error("engine: " + made.error());
        return std::make_unique<TtsEngine>(std::move(*made));
    }();
    return *loaded;
}

std::size_t voice_index(std::string_view voice_id) {
    const auto& ids = stand_in::kVoiceIds;
    // This is the id's position in stand_in::kVoiceIds. An id not in the list gives the list's
    // size.
    return static_cast<std::size_t>(std::find(ids.begin(), ids.end(), voice_id) - ids.begin());
}

// What the whole pipeline must give, computed from the real eSpeak NG's
// phonemes and the stand-in's formulas, independently of synthesize_wav.
std::vector<float> expected_samples(const std::string& text, std::string_view voice_id, float model_speed) {
    std::vector<float> all;
    for (const auto& chunk : split_into_chunks(text)) {
        auto phonemes = phonemize(chunk);
        if (!phonemes) throw std::runtime_error(phonemes.error());
        const auto ids = input_ids(engine().symbol_map, *phonemes);
        // The style row is the chunk's byte length, capped at the voice array's last row.
        const auto row = std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size()), stand_in::kVoiceRows - 1);
        auto wave = stand_in::expected_waveform(ids, stand_in::voice_row(voice_index(voice_id), row), model_speed);
        // The last 5000 samples of each chunk's waveform are dropped before the chunks are joined
        // back to back.
        wave.resize(wave.size() - 5000);
        all.insert(all.end(), wave.begin(), wave.end());
    }
    return all;
}

// Counts the eSpeak NG calls and model runs of one synthesis.
struct CountedRun {
    StageTimes times;
    // The destructor clears the pointer again, so no later stage writes into a StageTimes that no
    // longer exists.
    CountedRun() { set_stage_times(&times); }
    ~CountedRun() { set_stage_times(nullptr); }
};

TEST(SynthesizeWav, SeveralSentencesGiveOneRecordingOfAllChunksInOrder) {
    // Two sentences, then a chunk closed by size (400 bytes with its ",", so
    // it takes the last row of the voice's array), then the rest.
    const std::string text = "Hello world. How are you?\nFine, thanks " + std::string(401 - 13, 'a') + " and more";
    ASSERT_EQ(split_into_chunks(text).size(), 4u);

    CountedRun counted;
    auto wav = synthesize_wav(engine(), text, "Bella", 1.0f);
    ASSERT_OK(wav);
    // Each of the four chunks costs exactly one eSpeak NG call, one style read and one model run.
    EXPECT_EQ(counted.times.espeak_calls, 4u);
    EXPECT_EQ(counted.times.style_reads, 4u);
    EXPECT_EQ(counted.times.model_runs, 4u);

    // "Bella" at speed 1.0 must reach the model as expr-voice-2-f at model speed 0.8. The whole
    // WAV must match byte for byte.
    auto expected = write_wav(expected_samples(text, "expr-voice-2-f", 0.8f));
    ASSERT_OK(expected);
    ASSERT_EQ(wav->size(), expected->size());
    EXPECT_TRUE(*wav == *expected);
}

TEST(SynthesizeWav, VoiceAndModelSpeedReachTheModel) {
    struct Case {
        std::string voice;
        float speed;
        std::string voice_id;
        float model_speed;
        std::size_t per_id;  // samples per id at that model speed
    };
    // Each per_id equals 120 divided by the model speed, rounded down: 120 / 0.9 = 133.3 gives
    // 133, and 120 / 0.4 gives 300. "Hugo" and "hugo" reach different voices and speeds, so the
    // name lookup depends on letter case.
    const std::vector<Case> cases = {
        {"Hugo", 1.0f, "expr-voice-4-m", 0.9f, 133},
        {"Bella", 2.0f, "expr-voice-2-f", 1.6f, 75},
        {"hugo", 1.0f, "expr-voice-5-m", 0.8f, 150},
        {"Kiki", 0.5f, "expr-voice-5-f", 0.4f, 300},
    };
    const std::string text = "Good morning.";
    auto phonemes = phonemize("Good morning.");
    ASSERT_OK(phonemes);
    const auto n_ids = input_ids(engine().symbol_map, *phonemes).size();
    for (const auto& c : cases) {
        auto wav = synthesize_wav(engine(), text, c.voice, c.speed);
        ASSERT_OK(wav);
        // The file is a 44-byte header plus 2 bytes per sample, and "Good morning." is a single
        // chunk.
        EXPECT_EQ(wav->size(), 44 + 2 * n_ids * c.per_id) << c.voice;
        auto expected = write_wav(expected_samples(text, c.voice_id, c.model_speed));
        ASSERT_OK(expected);
        EXPECT_TRUE(*wav == *expected) << c.voice;
    }
}

TEST(SynthesizeWav, EmptyTextIsTheHeaderAloneWithoutEspeakOrModel) {
    // No eSpeak NG can be found: any call to it would fail the synthesis.
    test::FakeProgramFolder nothing;
    // The empty folder becomes the only place searched for programs.
    nothing.make_sole_path();
    for (const std::string text : {"", " \n\t\xE3\x80\x80 "}) {
        CountedRun counted;
        auto wav = synthesize_wav(engine(), text, "Leo", 1.0f);
        ASSERT_OK(wav);
        auto header = write_wav(std::span<const float>{});
        ASSERT_OK(header);
        // Both texts must give the bare header, with no style read or model run.
        EXPECT_EQ(*wav, *header);
        EXPECT_EQ(wav->size(), 44u);
        EXPECT_EQ(counted.times.style_reads, 0u);
        EXPECT_EQ(counted.times.model_runs, 0u);
    }
}

TEST(SynthesizeWav, FirstFailingChunkEndsTheCallUnchanged) {
    // The real eSpeak NG, except that its second call fails.
    const auto real = platform::find_program("espeak-ng");
    ASSERT_TRUE(real.has_value());
    test::FakeProgramFolder programs;
    const auto counter = programs.path_of("calls");
    // Each call appends a line to the counter file. The second call prints to stderr and exits 1,
    // and every other call runs the real eSpeak NG with the same arguments.
    programs.write_script("espeak-ng", "echo x >> '" + counter +
                                           "'\n"
                                           "if [ \"$(wc -l < '" +
                                           counter +
                                           "')\" -eq 2 ]; then\n"
                                           "  printf 'second chunk refused' >&2; exit 1\n"
                                           "fi\n"
                                           "exec '" +
                                           *real + "' \"$@\"");
    // Putting the folder first on the path makes the script shadow the real program.
    programs.put_first_on_path();

    CountedRun counted;
    auto wav = synthesize_wav(engine(), "One. Two. Three.", "Luna", 1.0f);
    ASSERT_FALSE(wav);
    // The failing stage's stderr text is passed on after an "espeak-ng error: " prefix.
    EXPECT_EQ(wav.error(), "espeak-ng error: second chunk refused");
    std::ifstream calls(counter);
    std::stringstream lines;
    lines << calls.rdbuf();
    EXPECT_EQ(lines.str(), "x\nx\n");  // the third chunk never ran
    // Only the first chunk reached a style read and a model run, and no partial WAV is returned.
    EXPECT_EQ(counted.times.style_reads, 1u);
    EXPECT_EQ(counted.times.model_runs, 1u);
}

TEST(SynthesizeWav, StageErrorsPassThroughWithoutPrefix) {
    auto missing_voices = TtsEngine::create(stand_in::model_path(), "/no/such/folder/voices.npz");
    // Creating the engine does not open the voices file. It is first opened during synthesis, and
    // that stage's text comes back with nothing added.
    ASSERT_OK(missing_voices);
    auto wav = synthesize_wav(*missing_voices, "Hello.", "Rosie", 1.0f);
    ASSERT_FALSE(wav);
    EXPECT_EQ(wav.error(), "Cannot open voices.npz: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vonta::tts
