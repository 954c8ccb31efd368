// Stages 1 and 2 of a chunk: eSpeak NG phonemes, then model input ids.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "tts/engine.h"

namespace vonta::tts {

// Runs eSpeak NG on one chunk and returns its normalised phoneme text.
Result<std::string> phonemize(std::string_view chunk);

// 0, the id of each known character of the phoneme text, 10, 0.
std::vector<std::int64_t> input_ids(const SymbolMap& symbol_map, std::string_view phonemes);

}  // namespace vonta::tts
