// The contract between a shell that carries the page's calls and the handler
// that serves the program's own commands. Both sides build against this
// folder alone: the shell needs no command, the handler no window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace vonta::bridge {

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

// A call's body: its JSON value, or its bytes when it is no JSON text.
using Body = std::variant<nlohmann::json, BytesBody>;

struct Invocation {
    std::string command;
    Body body;
    AppHandle app;
    Responder responder;
};

// Serves one call of a command that is not a plug-in's. Returns true once it
// has answered the call through the responder; returns false, without
// answering, for a name it does not know, which the shell then rejects.
// Answers are JSON values; the shell writes them with to_json_text
// (json_text.h), which gives the compact form and the number layout the page
// expects, and reads request bodies with parse_json_body, which is fast on
// the megabytes of a recording.
using CommandHandler = std::function<bool(Invocation)>;

// Offered each call as it arrives, before it waits behind the calls that came
// earlier: answers the call through its responder and returns true when the
// answer needs nothing that a call in progress may be holding (it reads state
// without waiting, touches no file and starts nothing); otherwise returns
// false, without answering, and the call goes to the CommandHandler in its
// turn. Runs on the thread that hands the shell the call.
using EarlyAnswer = std::function<bool(Invocation&)>;

}  // namespace vonta::bridge
