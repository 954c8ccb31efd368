// Stage 4 of a chunk: the model run and the trimming of its samples.
#pragma once

#include <cstdint>
#include <vector>

#include "common/result.h"
#include "tts/engine.h"

namespace vonta::tts {

// Runs the session once on the ids, the style row and the speed and returns
// the waveform's samples less the last 5000. The arrays are handed to the
// tensors without a copy, hence the mutable references.
Result<std::vector<float>> run_model(const TtsEngine& engine, std::vector<std::int64_t>& input_ids,
                                     std::vector<float>& style, float speed);

}  // namespace vonta::tts
