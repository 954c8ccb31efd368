// Reading a call's arguments and wording their failures the way the shell
// reports a bad argument, naming key and command: the command handler and
// the shell's plug-ins say the same thing for the same fault.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/invocation.h"
#include "common/result.h"

namespace vonta::bridge {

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

}  // namespace vonta::bridge
