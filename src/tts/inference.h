// Stage 4 of a chunk: the model run and the trimming of its samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/result.h"
#include "tts/engine.h"

namespace vonta::tts {

// The model's output ends in about 0.21 s (at 24000 Hz) of tail that is cut.
inline constexpr std::size_t kTrimmedTailSamples = 5000;

// Runs the session once on the ids, the style row and the speed and returns
// the waveform's samples less the last 5000 (see trim_waveform). The arrays
// are handed to the tensors without a copy, hence the mutable references.
Result<std::vector<float>> run_model(const TtsEngine& engine, std::vector<std::int64_t>& input_ids,
                                     std::vector<float>& style, float speed);

// The first count - 5000 samples, in order; all of them when count is 5000
// or less.
std::vector<float> trim_waveform(const float* samples, std::size_t count);

}  // namespace vonta::tts
