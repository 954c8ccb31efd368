// vonta-invoke: calls dispatch_command the way the desktop shell does, one
// call per line of standard input, so that the commands can be driven from
// tests with the real engine and one ENGINE per process.
//
// Input line:  {"cmd": NAME, "args": BODY}   or   {"cmd": NAME, "bytes": [..]}
// with optional test directives:
//   "resource_dir": PATH         the shell's resource folder for this call
//   "resource_dir_error": TEXT   the shell fails to report the folder
//   "synthesis": {"fail": TEXT} | {"throw": TEXT} | {"length": N}
//                                stands in for the engine's synthesis
// Output line: {"ok": ANSWER}, {"err": TEXT} or
//              {"unknown": "Command NAME not found"}; a line nested too
//              deep to read is answered {"err": TEXT} as well.
// Without "resource_dir" the resource folder is the executable's folder, as
// the desktop program reports it.
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>

#include "bridge/json_text.h"
#include "lib/commands.h"
#include "lib/dispatch.h"
#include "platform/platform.h"
#include "tts/synthesis.h"

using nlohmann::json;
namespace bridge = vonta::bridge;
namespace lib = vonta::lib;

namespace {

bridge::AppHandle app_for(const json& call) {
    bridge::AppHandle app;
    if (call.contains("resource_dir_error")) {
        std::string text = call["resource_dir_error"].get<std::string>();
        app.resource_dir = [text]() -> vonta::Result<std::string> { return vonta::fail(text); };
    } else if (call.contains("resource_dir")) {
        std::string folder = call["resource_dir"].get<std::string>();
        app.resource_dir = [folder]() -> vonta::Result<std::string> { return folder; };
    } else {
        app.resource_dir = []() -> vonta::Result<std::string> {
            auto exe = vonta::platform::executable_path();
            if (!exe) return vonta::fail("the program's path is unknown");
            return vonta::platform::parent_folder(*exe);
        };
    }
    return app;
}

lib::SynthesizeWav synthesis_for(const json& call) {
    if (!call.contains("synthesis")) return &vonta::tts::synthesize_wav;
    const json& how = call["synthesis"];
    if (how.contains("fail")) {
        std::string text = how["fail"].get<std::string>();
        return [text](const vonta::tts::TtsEngine&, std::string_view, std::string_view,
                      float) -> vonta::Result<std::vector<std::uint8_t>> { return vonta::fail(text); };
    }
    if (how.contains("throw")) {
        std::string text = how["throw"].get<std::string>();
        return [text](const vonta::tts::TtsEngine&, std::string_view, std::string_view,
                      float) -> vonta::Result<std::vector<std::uint8_t>> { throw std::runtime_error(text); };
    }
    const auto length = how.at("length").get<std::size_t>();
    return [length](const vonta::tts::TtsEngine&, std::string_view, std::string_view,
                    float) -> vonta::Result<std::vector<std::uint8_t>> {
        std::vector<std::uint8_t> bytes(length);
        for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
        return bytes;
    };
}

json handle(const std::string& line) {
    auto parsed = bridge::parse_json_body(line);
    // A line too deep to read is the caller's fault, answered as the shell
    // answers such a body; any other unreadable line is the harness's.
    if (!parsed && parsed.error() == bridge::kJsonTooDeep) return json{{"err", parsed.error()}};
    if (!parsed) return json{{"harness_error", parsed.error()}};
    const json& call = *parsed;

    bridge::Invocation invocation;
    invocation.command = call.at("cmd").get<std::string>();
    if (call.contains("bytes")) {
        invocation.body = call["bytes"].get<bridge::BytesBody>();
    } else {
        invocation.body = call.contains("args") ? call["args"] : json();
    }
    invocation.app = app_for(call);

    int answers = 0;
    json out;
    invocation.responder.resolve = [&](const json& value) {
        ++answers;
        out = json{{"ok", value}};
    };
    invocation.responder.reject = [&](const json& value) {
        ++answers;
        out = json{{"err", value}};
    };
    const std::string name = invocation.command;
    const bool handled = lib::dispatch_command(std::move(invocation), synthesis_for(call));
    if (!handled) {
        if (answers != 0) return json{{"harness_error", "answered an unknown command"}};
        return json{{"unknown", "Command " + name + " not found"}};
    }
    if (answers != 1) return json{{"harness_error", "answered " + std::to_string(answers) + " times"}};
    return out;
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        json answer;
        try {
            answer = handle(line);
        } catch (const std::exception& e) {
            answer = json{{"harness_error", e.what()}};
        }
        std::cout << bridge::to_json_text(answer) << '\n' << std::flush;
    }
    return 0;
}
