/*
 * Argument reading and error wording for commands: find_in_object locates a key in an argument
 * object, find_argument first requires a JSON body, and string_argument also requires the value to
 * be a string. Each failure becomes one text from invalid_args_text, whose reason for a wrong type
 * comes from invalid_type and describe_unexpected.
 */
#include "bridge/arguments.h"

#include "bridge/json_text.h"
#include "common/quoted.h"

namespace vonta::bridge {
namespace {

// Enough of a string to recognise it; a body may carry megabytes where a
// number was wanted, and the reason must not echo them.
constexpr std::size_t kShownCharacters = 100;

}  // namespace

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
    return "invalid type: " + describe_unexpected(value) + ", expected " + std::string(expected);
}

// For command "save", key "path" and reason "x" the text is "invalid args `path` for command
// `save`: x".
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason) {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(command).append("`: ").append(reason);
    return text;
}

std::string describe_unexpected(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::string:
            // Only the start of the string is shown, shortened by quoted_start to
            // kShownCharacters.
            return "string " + quoted_start(value.get_ref<const std::string&>(), kShownCharacters);
        case nlohmann::json::value_t::number_integer:
            // nlohmann holds signed and unsigned integers apart, so each is read with its own
            // type; 3 gives "integer `3`".
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case nlohmann::json::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case nlohmann::json::value_t::number_float:
            // Written in the same layout as the answers, so 100.0 shows as `100.0`.
            return "floating point `" + format_json_number(value.get<double>()) + "`";
        case nlohmann::json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::array: return "sequence";
        case nlohmann::json::value_t::object: return "map";
        case nlohmann::json::value_t::binary: return "byte array";
        // A discarded value falls through to the generic word below.
        case nlohmann::json::value_t::discarded: break;
    }
    return "value";
}

namespace {

// The key's value in an argument object, for the body's reader and the
// shell's plug-ins alike.
template <class Json>
Result<Json*> find_in_object(Json& args, std::string_view command, std::string_view key) {
    // Anything other than an object, an array or null included, gets the same missing-key reason
    // as an object without the key.
    if (args.is_object()) {
        const auto found = args.find(key);
        // A pointer into `args` itself, valid only while that object is alive and unchanged.
        if (found != args.end()) return &*found;
    }
    return fail(invalid_args_text(command, key,
                                  "command " + std::string(command) + " missing required key " + std::string(key)));
}

}  // namespace

Result<nlohmann::json*> find_argument(Body& body, std::string_view command, std::string_view key) {
    auto* json = std::get_if<nlohmann::json>(&body);
    if (json == nullptr) {
        return fail(invalid_args_text(command, key,
                                      "command " + std::string(command) + " expected a value for key " +
                                          std::string(key) + " but the IPC call used a bytes payload"));
    }
    return find_in_object(*json, command, key);
}

Result<const std::string*> string_argument(const nlohmann::json& args, std::string_view command, std::string_view key) {
    // With a const object find_in_object yields a const pointer; its error is passed on unchanged.
    auto found = find_in_object(args, command, key);
    if (!found) return found.take_error();
    const nlohmann::json& value = **found;
    if (!value.is_string()) return fail(invalid_args_text(command, key, invalid_type(value, "a string")));
    // The string is not copied: the pointer refers into `args`.
    return value.get_ptr<const std::string*>();
}

}  // namespace vonta::bridge
