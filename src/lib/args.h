// Decoding the commands' arguments: one rule per kind of value, each failure
// worded by bridge/arguments.h, as the shell words a bad argument.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/arguments.h"
#include "common/result.h"

namespace vonta::lib {

struct GenerateSpeechArgs {
    std::string text;
    std::string voice;
    float speed = 1.0f;
};

struct SaveAudioArgs {
    std::string audio_base64;
    std::string output_path;
};

// A JSON string, unchanged; moved out of the body, which may hold megabytes.
Result<std::string> decode_string_argument(bridge::Body& body, std::string_view command, std::string_view key);

// Any JSON number, to the nearest 32-bit float; beyond the float range it is
// infinite, and minus zero stays minus zero.
Result<float> decode_float_argument(bridge::Body& body, std::string_view command, std::string_view key);

// The nearest float to a double, with overflow made explicit (a plain cast of
// an out-of-range double is undefined behaviour).
float nearest_float(double value);

// In the order of the keys: text, voice, speed; the first failure ends it.
Result<GenerateSpeechArgs> decode_generate_speech_args(bridge::Body& body);

// In the order of the keys: audioBase64, outputPath.
Result<SaveAudioArgs> decode_save_audio_args(bridge::Body& body);

}  // namespace vonta::lib
