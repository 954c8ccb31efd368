// The engine's entry point for speech: text, voice name and speed to WAV bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "tts/engine.h"

namespace vonta::tts {

// All stages for one finished chunk: phonemes, ids, style row, model run.
Result<std::vector<float>> synthesize_chunk(const TtsEngine& engine, std::string_view chunk, std::string_view voice_id,
                                            float speed);

// The complete WAV file (44-byte header, 16-bit samples) in memory.
Result<std::vector<std::uint8_t>> synthesize_wav(const TtsEngine& engine, std::string_view text, std::string_view voice,
                                                 float speed);

}  // namespace vonta::tts
