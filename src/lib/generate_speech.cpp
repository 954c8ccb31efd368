#include "lib/base64.h"
#include "lib/commands.h"
#include "tts/wav.h"

namespace vonta::lib {

double duration_secs(std::size_t wav_length) {
    const std::size_t data = wav_length < tts::kWavHeaderBytes ? 0 : wav_length - tts::kWavHeaderBytes;
    const std::size_t samples = data / tts::kBytesPerSample;
    return static_cast<double>(samples) / static_cast<double>(tts::kSampleRate);
}

nlohmann::json speech_result_json(SpeechResult result) {
    // nlohmann's objects keep their keys sorted, which is also the order the
    // page's answer lists them in.
    nlohmann::json json = nlohmann::json::object();
    json["audio_base64"] = std::move(result.audio_base64);
    json["duration_secs"] = result.duration_secs;
    return json;
}

Result<SpeechResult> generate_speech(const GenerateSpeechArgs& args, const SynthesizeWav& synthesize) {
    EngineMutex* engine = ENGINE.get();
    if (engine == nullptr) return fail("TTS engine not initialized");

    std::string audio_base64;
    std::size_t wav_length = 0;
    {
        auto locked = engine->lock();
        if (locked.poisoned) return fail(std::string("Engine lock error: ") + kPoisonedLockText);
        // An exception from here on unwinds through the guard, which marks
        // the engine as poisoned on its way out.
        auto wav = synthesize(*locked.guard, args.text, args.voice, args.speed);
        if (!wav) return wav.take_error();
        wav_length = wav->size();
        audio_base64 = base64_encode(*wav);
    }  // the WAV bytes and then the lock are released here

    return SpeechResult{std::move(audio_base64), duration_secs(wav_length)};
}

}  // namespace vonta::lib
