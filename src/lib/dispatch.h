// The back end's single entry for the page's own commands.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "lib/json_text.h"  // parse_json_body for bodies, to_json_text for answers

namespace vonta::lib {

// What the desktop shell offers a command besides its arguments.
struct AppHandle {
    // The application's resource folder, or the shell's text of the error.
    std::function<Result<std::string>()> resource_dir;
};

// Answers one call, once: either fulfil with a JSON value or reject with one
// (the commands reject with a JSON string).
struct Responder {
    std::function<void(const nlohmann::json&)> resolve;
    std::function<void(const nlohmann::json&)> reject;
};

// A raw bytes body, as a shell may carry instead of a JSON value.
using BytesBody = std::vector<std::uint8_t>;

struct Invocation {
    std::string command;
    std::variant<nlohmann::json, BytesBody> body;
    AppHandle app;
    Responder responder;
};

// Runs one of the four commands and answers it before returning true; returns
// false, without answering, for any other name. Answers are JSON values; the
// shell writes them with to_json_text, which gives the compact form and the
// number layout the page expects, and reads request bodies with
// parse_json_body, which is fast on the megabytes of a recording.
bool dispatch_command(Invocation invocation);

}  // namespace vonta::lib
