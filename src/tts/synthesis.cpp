#include "tts/synthesis.h"

#include "tts/chunking.h"
#include "tts/inference.h"
#include "tts/phonemize.h"
#include "tts/stage_times.h"
#include "tts/voice_style.h"
#include "tts/voice_table.h"
#include "tts/wav.h"

namespace vonta::tts {

Result<std::vector<float>> synthesize_chunk(const TtsEngine& engine, std::string_view chunk, std::string_view voice_id,
                                            float speed) {
    auto phonemes = phonemize(chunk);
    if (!phonemes) return phonemes.take_error();
    std::vector<std::int64_t> ids = input_ids(engine.symbol_map, *phonemes);
    auto style = [&] {
        const StageClock clock(&StageTimes::style_read, &StageTimes::style_reads);
        return read_style_row(engine.voices_path, voice_id, chunk.size());
    }();
    if (!style) return style.take_error();
    return run_model(engine, ids, *style, speed);
}

Result<std::vector<std::uint8_t>> synthesize_wav(const TtsEngine& engine, std::string_view text, std::string_view voice,
                                                 float speed) {
    const VoiceEntry entry = voice_table(voice);
    const float speed_for_model = model_speed(speed, entry.speed_factor);
    const std::vector<std::string> chunks = split_into_chunks(text);

    // The chunks' samples are kept as they come and joined only by the WAV
    // writer, directly after one another, with no gap or overlap: a float copy
    // of the whole recording, regrown chunk by chunk, would cost more than the
    // rest of the engine's own work for a long text.
    std::vector<std::vector<float>> samples;
    samples.reserve(chunks.size());
    for (const auto& chunk : chunks) {
        auto chunk_samples = synthesize_chunk(engine, chunk, entry.voice_id, speed_for_model);
        if (!chunk_samples) return chunk_samples.take_error();
        samples.push_back(std::move(*chunk_samples));
    }
    return write_wav(samples);
}

}  // namespace vonta::tts
