// Decoding the page's arguments: one rule per kind of value, each failure
// worded the way the shell reports a bad argument, naming key and command.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "lib/dispatch.h"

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

using Body = std::variant<nlohmann::json, BytesBody>;

// "invalid args `key` for command `name`: " followed by the reason.
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason);

// How a JSON reader names the value it found in a type mismatch: string "x",
// integer `3`, floating point `1.5`, boolean `true`, null, sequence, map.
// Arrays and objects by their kind alone, and a long string cut short, so
// the description stays small whatever the value holds.
std::string describe_unexpected(const nlohmann::json& value);

// "invalid type: " + the found value's description + ", expected " + what
// was wanted.
std::string invalid_type(const nlohmann::json& value, std::string_view expected);

// The argument's JSON value: fails when the body is bytes, is not an object
// or lacks the key (a null value is present, not missing).
Result<nlohmann::json*> find_argument(Body& body, std::string_view command, std::string_view key);

// A JSON string of an argument object, read in place: the shell's plug-ins
// read their text arguments this way.
Result<const std::string*> string_argument(const nlohmann::json& args, std::string_view command, std::string_view key);

// A JSON string, unchanged; moved out of the body, which may hold megabytes.
Result<std::string> decode_string_argument(Body& body, std::string_view command, std::string_view key);

// Any JSON number, to the nearest 32-bit float; beyond the float range it is
// infinite, and minus zero stays minus zero.
Result<float> decode_float_argument(Body& body, std::string_view command, std::string_view key);

// The nearest float to a double, with overflow made explicit (a plain cast of
// an out-of-range double is undefined behaviour).
float nearest_float(double value);

// In the order of the keys: text, voice, speed; the first failure ends it.
Result<GenerateSpeechArgs> decode_generate_speech_args(Body& body);

// In the order of the keys: audioBase64, outputPath.
Result<SaveAudioArgs> decode_save_audio_args(Body& body);

}  // namespace vonta::lib
