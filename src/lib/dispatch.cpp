#include "lib/dispatch.h"

#include <exception>
#include <string_view>
#include <utility>

#include "common/quoted.h"
#include "lib/commands.h"
#include "tts/synthesis.h"

namespace vonta::lib {
namespace {

enum class Command { none, init_tts, get_voices, generate_speech, save_audio };

// The commands by their exact names, byte for byte.
constexpr std::pair<std::string_view, Command> kCommands[] = {
    {"init_tts", Command::init_tts},
    {"get_voices", Command::get_voices},
    {"generate_speech", Command::generate_speech},
    {"save_audio", Command::save_audio},
};

Command match_command(std::string_view name) {
    for (const auto& [known, command] : kCommands)
        if (name == known) return command;
    return Command::none;
}

Result<nlohmann::json> run_command(Command command, bridge::Invocation& invocation, const SynthesizeWav& synthesize) {
    switch (command) {
        case Command::init_tts: {
            auto answer = init_tts(invocation.app);
            if (!answer) return answer.take_error();
            return nlohmann::json(std::move(*answer));
        }
        case Command::get_voices: return get_voices();
        case Command::generate_speech: {
            auto args = decode_generate_speech_args(invocation.body);
            if (!args) return args.take_error();
            auto result = generate_speech(*args, synthesize);
            if (!result) return result.take_error();
            return speech_result_json(std::move(*result));
        }
        case Command::save_audio: {
            auto args = decode_save_audio_args(invocation.body);
            if (!args) return args.take_error();
            // The Base64 text can be megabytes: drop the body's copy of
            // everything else before decoding.
            invocation.body = nlohmann::json();
            auto saved = save_audio(*args);
            if (!saved) return saved.take_error();
            return nlohmann::json(nullptr);
        }
        case Command::none: break;
    }
    return fail("unreachable");
}

}  // namespace

bool dispatch_command(bridge::Invocation invocation, const SynthesizeWav& synthesize) {
    const Command command = match_command(invocation.command);
    if (command == Command::none) return false;

    Result<nlohmann::json> answer = fail("");
    // The commands report failures as values; an exception here is a fault
    // (an allocation that failed, a bug in the engine). It is answered like
    // any failure so the window lives on; if it left the engine locked, the
    // engine is poisoned and later generations say so.
    try {
        answer = run_command(command, invocation, synthesize);
    } catch (const std::exception& e) {
        answer = fail("command " + invocation.command + " failed unexpectedly: " + e.what());
    } catch (...) {
        answer = fail("command " + invocation.command + " failed unexpectedly");
    }
    if (answer) {
        invocation.responder.resolve(*answer);
    } else {
        // Each step bounds the outside text it reports; this holds for every
        // text, whatever its source, before it reaches the window.
        invocation.responder.reject(nlohmann::json(bounded_text(answer.error())));
    }
    return true;
}

bool dispatch_command(bridge::Invocation invocation) {
    return dispatch_command(std::move(invocation), SynthesizeWav(&tts::synthesize_wav));
}

bool answer_early(bridge::Invocation& invocation) {
    // Only this answer is the same whenever it is given: once set, the slot
    // stays set, whatever the calls ahead of this one do with the engine.
    if (match_command(invocation.command) != Command::init_tts) return false;
    auto answer = init_tts_when_set();
    if (!answer) return false;
    invocation.responder.resolve(nlohmann::json(std::move(*answer)));
    return true;
}

}  // namespace vonta::lib
