// Display names of the voices to the member of voices.npz and speed factor.
#pragma once

#include <string_view>

namespace vonta::tts {

struct VoiceEntry {
    std::string_view voice_id;  // names the member "<voice_id>.npy" of voices.npz
    float speed_factor;
};

// Exact, case-sensitive match of the whole name; any other text gets "Leo".
VoiceEntry voice_table(std::string_view display_name);

// The requested speed times the voice's factor, as a 32-bit product; nothing
// is clamped, so zero, negative and huge speeds reach the model as they are.
float model_speed(float speed, float speed_factor);

}  // namespace vonta::tts
