// The bodies of the four commands, each answering a value or one error text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "lib/args.h"
#include "lib/dispatch.h"
#include "lib/engine_slot.h"

namespace vonta::lib {

inline constexpr const char* kModelFileName = "kitten_tts_nano_v0_8.onnx";
inline constexpr const char* kVoicesFileName = "voices.npz";

// ---- init_tts ---------------------------------------------------------------

// The four folders searched for the model, in order: the resource folder's
// "models", the executable folder's "models", "../models", "models".
std::vector<std::string> model_folder_candidates(const std::string& resource_dir, const std::string& exe_dir);

// The folder of the running program; empty when the system cannot tell.
std::string executable_folder();

// The first candidate that holds the model file, or the
// "Models directory not found. Tried: " error naming all of them.
Result<std::string> find_model_folder(const std::vector<std::string>& candidates);

// "already_initialized" when the engine slot is set, read without waiting;
// nothing while it is empty.
std::optional<std::string> init_tts_when_set();

// "initialized" or "already_initialized".
Result<std::string> init_tts(const bridge::AppHandle& app);

// ---- generate_speech --------------------------------------------------------

struct SpeechResult {
    std::string audio_base64;
    double duration_secs = 0;
};

// Seconds of whole 16-bit mono samples at 24000 Hz after the 44-byte header.
double duration_secs(std::size_t wav_length);

// {"audio_base64":…,"duration_secs":…}, members in that order.
nlohmann::json speech_result_json(SpeechResult result);

// The engine's synthesis, as generate_speech calls it (tts::synthesize_wav in
// the program).
using SynthesizeWav = std::function<Result<std::vector<std::uint8_t>>(const tts::TtsEngine&, std::string_view text,
                                                                      std::string_view voice, float speed)>;

Result<SpeechResult> generate_speech(const GenerateSpeechArgs& args, const SynthesizeWav& synthesize);

// ---- save_audio and get_voices ---------------------------------------------

Result<void> save_audio(const SaveAudioArgs& args);

// ["Bella","Jasper","Luna","Bruno","Rosie","Hugo","Kiki","Leo"], built anew.
nlohmann::json get_voices();

}  // namespace vonta::lib

namespace vonta::lib {

// dispatch_command with the engine's synthesis supplied by the caller; the
// program passes tts::synthesize_wav, tests pass one that fails on purpose.
bool dispatch_command(bridge::Invocation invocation, const SynthesizeWav& synthesize);

}  // namespace vonta::lib
