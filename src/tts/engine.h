// TtsEngine: what speech synthesis loads once and reuses for every request.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "common/result.h"
#include "ort/owned.h"

namespace vonta::tts {

// Phoneme character (Unicode scalar value) to model input id.
using SymbolMap = std::unordered_map<char32_t, std::int64_t>;

class TtsEngine {
public:
    // Builds the engine from the model file and the path of voices.npz (not
    // opened here). Fails with the texts "ORT builder: ", "ORT opt: ",
    // "ORT threads: ", "ORT load model: " followed by the cause.
    static Result<TtsEngine> create(const std::string& model_path, const std::string& voices_path);

    ort::SessionPtr session;
    std::string voices_path;
    SymbolMap symbol_map;
};

}  // namespace vonta::tts
