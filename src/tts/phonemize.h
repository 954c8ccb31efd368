// Stages 1 and 2 of a chunk: eSpeak NG phonemes, then model input ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "tts/engine.h"

namespace vonta::tts {

// The most bytes of standard output that eSpeak NG may print for one chunk
// (4 MiB). Past them the call fails with "Failed to run espeak-ng: standard
// output is longer than 4194304 bytes" and the program is stopped.
inline constexpr std::size_t kPhonemeOutputLimit = std::size_t{4} << 20;

// Runs eSpeak NG on one chunk and returns its normalised phoneme text.
Result<std::string> phonemize(std::string_view chunk);

// 0, the id of each known character of the phoneme text, 10, 0.
std::vector<std::int64_t> input_ids(const SymbolMap& symbol_map, std::string_view phonemes);

}  // namespace vonta::tts
