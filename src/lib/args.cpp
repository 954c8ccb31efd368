/*
 * Reads named values out of a command's JSON arguments and turns every mismatch into one error
 * text of the form invalid args `key` for command `name`: reason. find_argument first requires the
 * body to hold JSON rather than bytes. find_in_object then looks the key up, and the typed readers
 * check the value's JSON type, describing a wrong one through invalid_type and
 * describe_unexpected. The two command decoders read their keys in a fixed order and stop at the
 * first failure, so only the first bad key is reported.
 */
#include "lib/args.h"

#include <cfloat>
#include <cmath>

#include "common/quoted.h"
#include "lib/json_text.h"

namespace vonta::lib {
namespace {

// Enough of a string to recognise it; a body may carry megabytes where a
// number was wanted, and the reason must not echo them.
constexpr std::size_t kShownCharacters = 100;

}  // namespace

// Used as the reason part of invalid_args_text, e.g. "invalid type: boolean `true`, expected a
// string".
std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
    return "invalid type: " + describe_unexpected(value) + ", expected " + std::string(expected);
}

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason) {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(command).append("`: ").append(reason);
    return text;
}

// A string is shown only up to kShownCharacters, while numbers are shown whole.
std::string describe_unexpected(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::string:
            return "string " + quoted_start(value.get_ref<const std::string&>(), kShownCharacters);
        case nlohmann::json::value_t::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case nlohmann::json::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case nlohmann::json::value_t::number_float:
            return "floating point `" + format_json_number(value.get<double>()) + "`";
        case nlohmann::json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::array: return "sequence";
        case nlohmann::json::value_t::object: return "map";
        case nlohmann::json::value_t::binary: return "byte array";
        // A discarded value has no description of its own, so it falls through to the generic
        // "value".
        case nlohmann::json::value_t::discarded: break;
    }
    return "value";
}

namespace {

// The key's value in an argument object, for the body's reader and the
// shell's plug-ins alike.
template <class Json>
Result<Json*> find_in_object(Json& args, std::string_view command, std::string_view key) {
    // A non-object, such as an array or null, is reported exactly like an object that lacks the
    // key.
    if (args.is_object()) {
        const auto found = args.find(key);
        // The pointer refers into `args`, so it is valid only while the argument object lives and
        // is not changed.
        if (found != args.end()) return &*found;
    }
    return fail(invalid_args_text(command, key,
                                  "command " + std::string(command) + " missing required key " + std::string(key)));
}

}  // namespace

Result<nlohmann::json*> find_argument(Body& body, std::string_view command, std::string_view key) {
    // The body may hold bytes instead of JSON, and then no key can be read at all.
    auto* json = std::get_if<nlohmann::json>(&body);
    if (json == nullptr) {
        return fail(invalid_args_text(command, key,
                                      "command " + std::string(command) + " expected a value for key " +
                                          std::string(key) + " but the IPC call used a bytes payload"));
    }
    return find_in_object(*json, command, key);
}

// Unlike the body readers, this reads a plain JSON object and hands back a pointer into it instead
// of a copy.
Result<const std::string*> string_argument(const nlohmann::json& args, std::string_view command, std::string_view key) {
    auto found = find_in_object(args, command, key);
    if (!found) return found.take_error();
    const nlohmann::json& value = **found;
    if (!value.is_string()) return fail(invalid_args_text(command, key, invalid_type(value, "a string")));
    return value.get_ptr<const std::string*>();
}

Result<std::string> decode_string_argument(Body& body, std::string_view command, std::string_view key) {
    auto found = find_argument(body, command, key);
    if (!found) return found.take_error();
    nlohmann::json& value = **found;
    if (!value.is_string()) return fail(invalid_args_text(command, key, invalid_type(value, "a string")));
    // The body's string is moved out and left moved-from, so each key may be decoded only once per
    // body.
    return std::move(value.get_ref<std::string&>());
}

float nearest_float(double value) {
    // Halfway between FLT_MAX and 2^128: from here on the rounding goes to
    // infinity (FLT_MAX has an odd significand, so a tie does too).
    constexpr double kOverflow = 0x1.ffffffp127;
    if (std::isnan(value)) return static_cast<float>(value);
    // From kOverflow up, the value rounds to infinity. For example, 3.5e38 exceeds 0x1.ffffffp127
    // (about 3.4028236e38) and becomes +inf.
    if (std::fabs(value) >= kOverflow) return std::signbit(value) ? -INFINITY : INFINITY;
    // Between FLT_MAX and the halfway point the value rounds down to FLT_MAX. Checking this
    // explicitly keeps the cast within range.
    if (std::fabs(value) > FLT_MAX) return std::signbit(value) ? -FLT_MAX : FLT_MAX;
    // NaN and minus zero reach a cast unchanged, so -0.0 stays -0.0.
    return static_cast<float>(value);
}

Result<float> decode_float_argument(Body& body, std::string_view command, std::string_view key) {
    auto found = find_argument(body, command, key);
    if (!found) return found.take_error();
    const nlohmann::json& value = **found;
    switch (value.type()) {
        // Integers convert directly, without a detour through double that
        // could round twice.
        case nlohmann::json::value_t::number_unsigned: return static_cast<float>(value.get<std::uint64_t>());
        case nlohmann::json::value_t::number_integer: return static_cast<float>(value.get<std::int64_t>());
        case nlohmann::json::value_t::number_float: return nearest_float(value.get<double>());
        // Strings, booleans, null, arrays and objects are rejected, e.g. "speed" given as "1.0"
        // fails as a string.
        default: return fail(invalid_args_text(command, key, invalid_type(value, "a 32-bit float")));
    }
}

Result<GenerateSpeechArgs> decode_generate_speech_args(Body& body) {
    constexpr std::string_view command = "generate_speech";
    // A missing voice, for instance, stops here with "invalid args `voice` for command
    // `generate_speech`: command generate_speech missing required key voice".
    auto text = decode_string_argument(body, command, "text");
    if (!text) return text.take_error();
    auto voice = decode_string_argument(body, command, "voice");
    if (!voice) return voice.take_error();
    auto speed = decode_float_argument(body, command, "speed");
    if (!speed) return speed.take_error();
    return GenerateSpeechArgs{std::move(*text), std::move(*voice), *speed};
}

Result<SaveAudioArgs> decode_save_audio_args(Body& body) {
    constexpr std::string_view command = "save_audio";
    auto audio = decode_string_argument(body, command, "audioBase64");
    if (!audio) return audio.take_error();
    auto path = decode_string_argument(body, command, "outputPath");
    if (!path) return path.take_error();
    return SaveAudioArgs{std::move(*audio), std::move(*path)};
}

}  // namespace vonta::lib
