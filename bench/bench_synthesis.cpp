// synthesize_wav on a 5000-character text with the real eSpeak NG and the
// stand-in model, against the time spent inside eSpeak NG processes and
// inside model runs in the same iterations. "own_share" is the engine's own
// work (chunking, archive reads, tensors, trimming, conversion, WAV) as a
// fraction of those two outside costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "support/stand_in.h"
#include "tts/engine.h"
#include "tts/stage_times.h"
#include "tts/synthesis.h"

namespace {

using namespace vonta;

std::string text_of_5000_characters() {
    const std::string paragraph =
        "The old lighthouse stood at the edge of the cliff, its lamp long dark. "
        "Every evening the keeper's daughter climbed the spiral stairs anyway, counting each step aloud! "
        "Why did she do it? Nobody in the village could say, and she never told them; "
        "some thought she was waiting for a ship, others that she simply liked the view of the sea. "
        "On stormy nights the wind howled through the broken windows, yet she stayed until midnight. ";
    std::string text;
    while (text.size() < 5000) text += paragraph;
    text.resize(5000);
    return text;
}

const tts::TtsEngine& engine() {
    static const std::unique_ptr<tts::TtsEngine> loaded = [] {
        auto made = tts::TtsEngine::create(test::stand_in::model_path(), test::stand_in::voices_path());
        if (!made) {
            std::fprintf(stderr, "engine: %s\n", made.error().c_str());
            std::exit(1);
        }
        return std::make_unique<tts::TtsEngine>(std::move(*made));
    }();
    return *loaded;
}

void BM_SynthesizeWav5000Characters(benchmark::State& state) {
    const std::string text = text_of_5000_characters();
    // One untimed call first: the desktop program serves many requests from
    // one process, so the allocator's first growth is not what a user waits on.
    if (auto warm = tts::synthesize_wav(engine(), text, "Jasper", 1.0f); !warm) {
        state.SkipWithError(warm.error().c_str());
        return;
    }
    tts::StageTimes times;
    tts::set_stage_times(&times);
    std::chrono::nanoseconds total{0};
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto wav = tts::synthesize_wav(engine(), text, "Jasper", 1.0f);
        total += std::chrono::steady_clock::now() - start;
        if (!wav) {
            state.SkipWithError(wav.error().c_str());
            break;
        }
        bytes = wav->size();
        benchmark::DoNotOptimize(wav->data());
    }
    tts::set_stage_times(nullptr);

    const double outside = static_cast<double>((times.espeak + times.model_run).count());
    const double own = static_cast<double>(total.count()) - outside;
    const auto per_iteration = [&](double ns) { return ns / 1e6 / static_cast<double>(state.iterations()); };
    state.counters["total_ms"] = per_iteration(static_cast<double>(total.count()));
    state.counters["espeak_ms"] = per_iteration(static_cast<double>(times.espeak.count()));
    state.counters["model_ms"] = per_iteration(static_cast<double>(times.model_run.count()));
    state.counters["own_ms"] = per_iteration(own);
    // The part of the engine's own work spent reading voices.npz.
    state.counters["style_read_ms"] = per_iteration(static_cast<double>(times.style_read.count()));
    state.counters["own_share_pct"] = outside > 0 ? 100.0 * own / outside : 0.0;
    state.counters["chunks"] = static_cast<double>(times.espeak_calls) / static_cast<double>(state.iterations());
    state.counters["wav_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SynthesizeWav5000Characters)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
