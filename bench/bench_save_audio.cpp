// The back end's whole save_audio for a 5-minute recording: the request body
// as the shell receives it (about 19 MB of Base64 inside JSON) is parsed,
// dispatched, decoded and written to a file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bridge/json_text.h"
#include "lib/base64.h"
#include "lib/dispatch.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kOutput = "/tmp/vonta-bench-save.wav";

std::string make_body() {
    // 5 × 60 × 24000 = 7,200,000 samples. 44 + 14,400,000 bytes encode to 19,200,060 Base64
    // characters. The header bytes stay zero.
    const std::size_t samples = 5 * 60 * 24000;
    std::vector<std::uint8_t> wav(44 + 2 * samples);
    std::uint32_t x = 1;
    for (std::size_t i = 44; i < wav.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        wav[i] = static_cast<std::uint8_t>(x >> 24);
    }
    // The Base64 alphabet holds no quote or backslash, so the text can be placed inside the JSON
    // string without escaping.
    return R"({"audioBase64":")" + vonta::lib::base64_encode(wav) + R"(","outputPath":")" + kOutput + R"("})";
}

void BM_SaveAudioFiveMinutes(benchmark::State& state) {
    const std::string body = make_body();
    double parse_total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto parsed = vonta::bridge::parse_json_body(body);
        // Only parsing is timed here. The library's own timing covers the whole iteration,
        // including dispatch, decoding and the file write.
        parse_total += std::chrono::duration<double>(Clock::now() - start).count();
        if (!parsed) {
            state.SkipWithError(parsed.error().c_str());
            break;
        }
        bool fulfilled = false;
        vonta::bridge::Invocation invocation;
        invocation.command = "save_audio";
        invocation.body = std::move(*parsed);
        // fulfilled is read right after dispatch_command returns, so only a resolve made before
        // that return counts as success.
        invocation.responder.resolve = [&](const nlohmann::json&) { fulfilled = true; };
        invocation.responder.reject = [&](const nlohmann::json&) {};
        vonta::lib::dispatch_command(std::move(invocation));
        if (!fulfilled) state.SkipWithError("save_audio failed");
    }
    state.counters["body_MB"] = static_cast<double>(body.size()) / 1e6;
    state.counters["parse_ms"] = 1000 * parse_total / static_cast<double>(state.iterations());
    ::unlink(kOutput.c_str());
}

BENCHMARK(BM_SaveAudioFiveMinutes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
