// The stand-in speech models and voices.npz that tests/fixtures/make_models.py
// writes into <build>/test-models, and the formulas they compute, so that a
// test can predict the exact output of a run.
//
// kitten_tts_nano_v0_8.onnx: inputs input_ids int64 (1, N), style float32
// (1, 256), speed float32 (1); output waveform float32 (1, M) with
//   M = 5000 + N * (12000 / max(1, round(100 * speed)))      (integer division)
//   waveform[j] = clip(ids[j mod N] / 512 + style[j mod 256] / 4, -0.99, 0.99)
// Every step is exact in float32, so expected_sample() is bit-exact. N must be
// at least 1 (the engine always sends at least 3 ids).
//
// Variants with the same computation: waveform_1d.onnx (waveform shaped (M)),
// renamed_input.onnx (the ids input is named "tokens"), no_waveform.onnx (the
// output is named "audio"). sized.onnx gives one sample per id, ids[i] / 32768,
// shaped (1, N), for any N including 0. kinds.onnx has map, optional, sequence
// and tensor inputs and outputs, one output named  say "hi" \ there ;
// no_outputs.onnx has one input and no outputs.
//
// voices.npz holds the eight voice ids in kVoiceIds order, each (400, 256)
// float32: voice k, row r, column c holds
//   (c even ? +1 : -1) * ((k + 1) / 16 + r / 8192 + c / 2^20).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vonta::test::stand_in {

inline constexpr std::int64_t kStyleWidth = 256;
inline constexpr std::int64_t kVoiceRows = 400;
inline constexpr std::int64_t kTailSamples = 5000;

inline constexpr std::array<std::string_view, 8> kVoiceIds = {
    "expr-voice-2-f", "expr-voice-2-m", "expr-voice-3-f", "expr-voice-3-m",
    "expr-voice-4-f", "expr-voice-4-m", "expr-voice-5-f", "expr-voice-5-m",
};

inline std::string models_dir() { return VONTA_TEST_MODELS_DIR; }
inline std::string model_path(std::string_view file = "kitten_tts_nano_v0_8.onnx") {
    return models_dir() + "/" + std::string(file);
}
inline std::string voices_path() { return models_dir() + "/voices.npz"; }

// The model's samples per input id at a speed, as the graph computes it in
// float32: round half to even of speed * 100, floored at 1.
inline std::int64_t samples_per_id(float speed) {
    const float scaled = speed * 100.0f;
    std::int64_t rounded = static_cast<std::int64_t>(std::nearbyint(scaled));
    if (rounded < 1) rounded = 1;
    return 12000 / rounded;
}

// The waveform's length before any trimming, for N ids at a speed.
// For instance N = 10: speed 0.8 gives 6500, speed 0.9 gives 6330, 1.0 gives 6200.
inline std::int64_t expected_sample_count(std::int64_t n_ids, float speed) {
    return kTailSamples + n_ids * samples_per_id(speed);
}

// Sample j of the waveform for the given ids and style row (bit-exact).
inline float expected_sample(const std::vector<std::int64_t>& ids, const std::vector<float>& style, std::int64_t j) {
    const float id = static_cast<float>(ids[static_cast<std::size_t>(j % static_cast<std::int64_t>(ids.size()))]);
    const float s = style[static_cast<std::size_t>(j % kStyleWidth)];
    float value = id / 512.0f + s / 4.0f;
    if (value < -0.99f) value = -0.99f;
    if (value > 0.99f) value = 0.99f;
    return value;
}

// The whole waveform, untrimmed.
inline std::vector<float> expected_waveform(const std::vector<std::int64_t>& ids, const std::vector<float>& style,
                                            float speed) {
    const std::int64_t m = expected_sample_count(static_cast<std::int64_t>(ids.size()), speed);
    std::vector<float> out(static_cast<std::size_t>(m));
    for (std::int64_t j = 0; j < m; ++j) out[static_cast<std::size_t>(j)] = expected_sample(ids, style, j);
    return out;
}

// voices.npz's value at (voice index k in kVoiceIds, row, column).
inline float voice_value(std::size_t k, std::int64_t row, std::int64_t column) {
    const double magnitude =
        static_cast<double>(k + 1) / 16.0 + static_cast<double>(row) / 8192.0 + static_cast<double>(column) / 1048576.0;
    return static_cast<float>(column % 2 == 0 ? magnitude : -magnitude);
}

// The whole style row of a voice as voices.npz holds it.
inline std::vector<float> voice_row(std::size_t k, std::int64_t row) {
    std::vector<float> out(static_cast<std::size_t>(kStyleWidth));
    for (std::int64_t c = 0; c < kStyleWidth; ++c) out[static_cast<std::size_t>(c)] = voice_value(k, row, c);
    return out;
}

// sized.onnx: sample i is ids[i] / 32768 (exact), one sample per id.
inline float sized_sample(std::int64_t id) { return static_cast<float>(id) / 32768.0f; }

}  // namespace vonta::test::stand_in
