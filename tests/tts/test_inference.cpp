/*
 * Runs run_model and trim_waveform against ONNX Runtime sessions loaded from the stand_in model
 * files, and checks the samples against stand_in's formulas after the same 5000-sample cut.
 * engine_for keeps one engine per model path for the whole program, so later tests share sessions
 * and a failed run must not spoil the next one. Most error checks pin only a step's prefix and a
 * key word, leaving the rest of ONNX Runtime's text open.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/result_assert.h"
#include "support/stand_in.h"
#include "tts/engine.h"
#include "tts/inference.h"

namespace vonta::tts {
namespace {

namespace stand_in = test::stand_in;
using testing::HasSubstr;
using testing::StartsWith;

// One engine per model file for the whole program: loading is the slow part.
const TtsEngine& engine_for(const std::string& model_path) {
    // operator[] inserts an empty pointer the first time a path is seen, so a null slot means not
    // yet built; a failed create throws and leaves the slot null, so the next call for that path
    // tries again.
    static std::map<std::string, std::unique_ptr<TtsEngine>> engines;
    auto& slot = engines[model_path];
    if (!slot) {
        auto engine = TtsEngine::create(model_path, stand_in::voices_path());
        if (!engine) throw std::runtime_error("engine for " + model_path + ": " + engine.error());
        slot = std::make_unique<TtsEngine>(std::move(*engine));
    }
    return *slot;
}

const TtsEngine& stand_in_engine(const char* file = "kitten_tts_nano_v0_8.onnx") {
    return engine_for(stand_in::model_path(file));
}

// Expected values get the same cut as the engine's output: only waveforms longer than 5000 samples
// lose their last 5000, so 5001 keeps 1 and 5000 keeps all.
std::vector<float> trimmed(std::vector<float> samples) {
    if (samples.size() > 5000) samples.resize(samples.size() - 5000);
    return samples;
}

TEST(Trimming, CutsTheLast5000SamplesOfLongerWaveforms) {
    struct Case {
        std::size_t count, kept;
    };
    const std::vector<Case> cases = {{0, 0}, {1, 1}, {4999, 4999}, {5000, 5000}, {5001, 1}, {30000, 25000}};
    for (const auto& c : cases) {
        std::vector<float> samples(c.count);
        // Each sample equals its index, so the kept part can be checked to be the start of the
        // input, element by element.
        for (std::size_t i = 0; i < c.count; ++i) samples[i] = static_cast<float>(i);
        const auto kept = trim_waveform(samples.data(), samples.size());
        ASSERT_EQ(kept.size(), c.kept) << c.count;
        for (std::size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(kept[i], static_cast<float>(i)) << c.count;
    }
}

TEST(RunModel, ReturnsTheModelsWaveformLessItsTail) {
    std::vector<std::int64_t> ids = {0, 50, 83, 54, 156, 57, 135, 10, 0};
    std::vector<float> style = stand_in::voice_row(2, 17);
    const auto expected = trimmed(stand_in::expected_waveform(ids, style, 0.8f));
    auto samples = run_model(stand_in_engine(), ids, style, 0.8f);
    ASSERT_OK(samples);
    // At speed 0.8 each id yields 12000 / 80 = 150 samples, and the raw waveform adds 5000 more
    // (10 ids give 6500); the cut leaves 9 * 150 = 1350.
    EXPECT_EQ(samples->size(), 9u * 150);
    EXPECT_EQ(*samples, expected);
}

TEST(RunModel, SpeedReachesTheModelUnchanged) {
    // The stand-in's length depends on round(100 * speed), so each speed,
    // unclamped, shows in the count: 12000 / that, floored at 1 below.
    struct Case {
        float speed;
        std::size_t per_id;
    };
    // For example 0.9 gives 12000 / 90 = 133 per id after flooring, so 3 ids give 399; 0.0 and
    // -2.0 give the full 12000 per id, showing run_model neither clamps nor rejects them.
    const std::vector<Case> cases = {{0.4f, 300}, {0.9f, 133}, {1.6f, 75}, {3.0f, 40}, {0.0f, 12000}, {-2.0f, 12000}};
    for (const auto& c : cases) {
        std::vector<std::int64_t> ids = {0, 10, 0};
        std::vector<float> style = stand_in::voice_row(0, 0);
        auto samples = run_model(stand_in_engine(), ids, style, c.speed);
        ASSERT_OK(samples);
        EXPECT_EQ(samples->size(), 3 * c.per_id) << c.speed;
    }
}

TEST(RunModel, LeavesTheCallersArraysAsTheyWere) {
    std::vector<std::int64_t> ids = {0, 43, 44, 10, 0};
    std::vector<float> style = stand_in::voice_row(5, 399);
    const auto ids_before = ids;
    const auto style_before = style;
    // Both vectors are compared with copies taken before the call, so any write into the caller's
    // arrays while tensors are built fails here.
    auto samples = run_model(stand_in_engine(), ids, style, 1.0f);
    ASSERT_OK(samples);
    EXPECT_EQ(ids, ids_before);
    EXPECT_EQ(style, style_before);
}

TEST(RunModel, WaveformOfOneOrTwoDimensionsGivesTheSameSamples) {
    std::vector<std::int64_t> ids = {0, 62, 83, 55, 10, 0};
    std::vector<float> style = stand_in::voice_row(4, 3);
    auto two_d = run_model(stand_in_engine(), ids, style, 1.0f);
    auto one_d = run_model(stand_in_engine("waveform_1d.onnx"), ids, style, 1.0f);
    ASSERT_OK(two_d);
    ASSERT_OK(one_d);
    // At speed 1.0 each id gives 12000 / 100 = 120 samples, so six ids keep 720; the flat model
    // must give the very same values.
    EXPECT_EQ(two_d->size(), 6u * 120);
    EXPECT_EQ(*one_d, *two_d);
}

TEST(RunModel, TrimsTheRealOutputAtTheEdges) {
    // sized.onnx gives one sample per id, so the id count sets the length.
    for (const std::size_t n : {0u, 4999u, 5000u, 5001u, 30000u}) {
        std::vector<std::int64_t> ids(n);
        for (std::size_t i = 0; i < n; ++i) ids[i] = static_cast<std::int64_t>(i % 1000);
        std::vector<float> style = stand_in::voice_row(0, 0);
        auto samples = run_model(stand_in_engine("sized.onnx"), ids, style, 1.0f);
        ASSERT_OK(samples) << n;
        // For example 5001 ids keep 1 sample and 30000 keep 25000; each kept sample is checked
        // against sized_sample of its own id, so the cut falls at the end, not the start.
        const std::size_t kept = n > 5000 ? n - 5000 : n;
        ASSERT_EQ(samples->size(), kept) << n;
        for (std::size_t i = 0; i < kept; ++i)
            ASSERT_EQ((*samples)[i], stand_in::sized_sample(ids[i])) << n << " at " << i;
    }
}

TEST(RunModel, FailuresCarryTheirStepsPrefix) {
    std::vector<std::int64_t> ids = {0, 43, 10, 0};
    std::vector<float> style = stand_in::voice_row(0, 0);

    // A model whose input has another name fails the run; the error keeps the inference prefix and
    // names the input it wanted.
    auto renamed = run_model(stand_in_engine("renamed_input.onnx"), ids, style, 1.0f);
    ASSERT_FALSE(renamed);
    EXPECT_THAT(renamed.error(), StartsWith("inference: "));
    EXPECT_THAT(renamed.error(), HasSubstr("input_ids"));

    auto no_waveform = run_model(stand_in_engine("no_waveform.onnx"), ids, style, 1.0f);
    ASSERT_FALSE(no_waveform);
    EXPECT_EQ(no_waveform.error(), "No 'waveform' output in the model");

    // A style row the model's declared shape refuses.
    std::vector<float> short_style(10, 0.25f);
    // Ten floats are fewer than the model's declared style width, so ONNX Runtime rejects the
    // shape and its message names style.
    auto refused = run_model(stand_in_engine(), ids, short_style, 1.0f);
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error(), StartsWith("inference: "));
    EXPECT_THAT(refused.error(), HasSubstr("style"));

    // The session stays usable after each failure.
    auto again = run_model(stand_in_engine(), ids, style, 1.0f);
    ASSERT_OK(again);
    EXPECT_EQ(again->size(), 4u * 120);
}

// A model whose waveform holds 64-bit integers, made here by Debian's onnx.
std::string integer_waveform_model() {
    // The script is written beside the model in the build tree; its graph copies input_ids
    // straight to an INT64 waveform, so only the element type differs from the float output
    // run_model reads.
    const std::string path = std::string(VONTA_BINARY_DIR) + "/tests/tts/integer_waveform.onnx";
    const std::string script = path + ".py";
    std::ofstream(script) << R"(import sys
from onnx import TensorProto, helper, save
i = [helper.make_tensor_value_info("input_ids", TensorProto.INT64, [1, None]),
     helper.make_tensor_value_info("style", TensorProto.FLOAT, [1, 256]),
     helper.make_tensor_value_info("speed", TensorProto.FLOAT, [1])]
o = [helper.make_tensor_value_info("waveform", TensorProto.INT64, [1, None])]
g = helper.make_graph([helper.make_node("Identity", ["input_ids"], ["waveform"])], "ints", i, o)
m = helper.make_model(g, opset_imports=[helper.make_opsetid("", 17)])
m.ir_version = 8
save(m, sys.argv[1])
)";
    // Both a failed start and a nonzero exit throw, carrying python3's standard error or the start
    // error as text.
    auto made = platform::run_process("/usr/bin/python3", {script, path});
    if (!made || made->exit_status != 0)
        throw std::runtime_error("python3 failed: " + (made ? made->standard_error : made.error()));
    return path;
}

TEST(RunModel, WaveformOfAnotherElementTypeFailsToExtract) {
#ifdef _WIN32
    GTEST_SKIP() << "the model is made at run time by the build machine's python3, which a Windows test cannot start";
#endif
    std::vector<std::int64_t> ids = {0, 43, 10, 0};
    std::vector<float> style = stand_in::voice_row(0, 0);
    auto samples = run_model(engine_for(integer_waveform_model()), ids, style, 1.0f);
    ASSERT_FALSE(samples);
    // The prefix places the failure at reading the waveform, not at running the session.
    EXPECT_THAT(samples.error(), StartsWith("extract waveform: "));
}

}  // namespace
}  // namespace vonta::tts
