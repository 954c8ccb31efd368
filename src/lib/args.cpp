#include "lib/args.h"

#include <cfloat>
#include <cmath>

namespace vonta::lib {

Result<std::string> decode_string_argument(bridge::Body& body, std::string_view command, std::string_view key) {
    auto found = bridge::find_argument(body, command, key);
    if (!found) return found.take_error();
    nlohmann::json& value = **found;
    if (!value.is_string())
        return fail(bridge::invalid_args_text(command, key, bridge::invalid_type(value, "a string")));
    return std::move(value.get_ref<std::string&>());
}

float nearest_float(double value) {
    // Halfway between FLT_MAX and 2^128: from here on the rounding goes to
    // infinity (FLT_MAX has an odd significand, so a tie does too).
    constexpr double kOverflow = 0x1.ffffffp127;
    if (std::isnan(value)) return static_cast<float>(value);
    if (std::fabs(value) >= kOverflow) return std::signbit(value) ? -INFINITY : INFINITY;
    if (std::fabs(value) > FLT_MAX) return std::signbit(value) ? -FLT_MAX : FLT_MAX;
    return static_cast<float>(value);
}

Result<float> decode_float_argument(bridge::Body& body, std::string_view command, std::string_view key) {
    auto found = bridge::find_argument(body, command, key);
    if (!found) return found.take_error();
    const nlohmann::json& value = **found;
    switch (value.type()) {
        // Integers convert directly, without a detour through double that
        // could round twice.
        case nlohmann::json::value_t::number_unsigned: return static_cast<float>(value.get<std::uint64_t>());
        case nlohmann::json::value_t::number_integer: return static_cast<float>(value.get<std::int64_t>());
        case nlohmann::json::value_t::number_float: return nearest_float(value.get<double>());
        default: return fail(bridge::invalid_args_text(command, key, bridge::invalid_type(value, "a 32-bit float")));
    }
}

Result<GenerateSpeechArgs> decode_generate_speech_args(bridge::Body& body) {
    constexpr std::string_view command = "generate_speech";
    auto text = decode_string_argument(body, command, "text");
    if (!text) return text.take_error();
    auto voice = decode_string_argument(body, command, "voice");
    if (!voice) return voice.take_error();
    auto speed = decode_float_argument(body, command, "speed");
    if (!speed) return speed.take_error();
    return GenerateSpeechArgs{std::move(*text), std::move(*voice), *speed};
}

Result<SaveAudioArgs> decode_save_audio_args(bridge::Body& body) {
    constexpr std::string_view command = "save_audio";
    auto audio = decode_string_argument(body, command, "audioBase64");
    if (!audio) return audio.take_error();
    auto path = decode_string_argument(body, command, "outputPath");
    if (!path) return path.take_error();
    return SaveAudioArgs{std::move(*audio), std::move(*path)};
}

}  // namespace vonta::lib
