/*
 * Looks a display name up in a fixed list of seven voices by linear scan and returns the fallback
 * entry on any miss; model_speed then scales the requested speed by the entry's factor.
 */
#include "tts/voice_table.h"

#include <array>
#include <utility>

namespace vonta::tts {

namespace {

struct NamedVoice {
    std::string_view display_name;
    VoiceEntry entry;
};

constexpr std::array<NamedVoice, 7> kNamedVoices{{
    {"Bella", {"expr-voice-2-f", 0.8f}},
    {"Jasper", {"expr-voice-2-m", 0.8f}},
    {"Bruno", {"expr-voice-3-m", 0.8f}},
    {"Luna", {"expr-voice-3-f", 0.8f}},
    {"Hugo", {"expr-voice-4-m", 0.9f}},
    {"Rosie", {"expr-voice-4-f", 0.8f}},
    {"Kiki", {"expr-voice-5-f", 0.8f}},
}};

constexpr VoiceEntry kLeo{"expr-voice-5-m", 0.8f};

}  // namespace

VoiceEntry voice_table(std::string_view display_name) {
    for (const auto& voice : kNamedVoices)
        if (voice.display_name == display_name) return voice.entry;
    return kLeo;
}

// Example: speed 1.0 gives 0.9 for Hugo and 0.8 for every other voice, the fallback included.
float model_speed(float speed, float speed_factor) { return speed * speed_factor; }

}  // namespace vonta::tts
