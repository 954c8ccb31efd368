// Reading one voice's style row the way every chunk does: open voices.npz,
// read its central directory, read and decode one 400 x 256 member, choose a
// row. The archives are made at start: eight voices, stored and deflated.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tts/voice_style.h"
#include "zip/zip_writer.h"

namespace {

namespace fx = vonta::zip_fixture;

const char* const kVoiceIds[] = {"expr-voice-2-f", "expr-voice-2-m", "expr-voice-3-f", "expr-voice-3-m",
                                 "expr-voice-4-f", "expr-voice-4-m", "expr-voice-5-f", "expr-voice-5-m"};

// Values like a real style table: small, varied, hardly compressible.
fx::Bytes voice_member(std::size_t voice) {
    std::vector<float> values(400 * 256);
    std::uint32_t state = 2463534242u + static_cast<std::uint32_t>(voice);
    for (float& v : values) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        v = static_cast<float>(static_cast<int>(state % 20001) - 10000) / 40000.0f;
    }
    return fx::npy_bytes("(400, 256)", values);
}

std::string make_archive(bool deflated) {
    fx::ZipWriter writer;
    for (std::size_t i = 0; i < 8; ++i) {
        fx::Bytes member = voice_member(i);
        std::string name = std::string(kVoiceIds[i]) + ".npy";
        writer.add(deflated ? fx::deflated_member(name, member) : fx::stored_member(name, member));
    }
    std::string path = (std::filesystem::temp_directory_path() /
                        (std::string("vonta_bench_voices_") + (deflated ? "deflated" : "stored") + ".npz"))
                           .string();
    fx::write_file(path, writer.finish());
    return path;
}

void read_row(benchmark::State& state, bool deflated) {
    static const std::string stored_path = make_archive(false);
    static const std::string deflated_path = make_archive(true);
    const std::string& path = deflated ? deflated_path : stored_path;
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
    for (auto _ : state) {
        // The last voice: its member lies furthest into the file.
        auto row = vonta::tts::read_style_row(path, "expr-voice-5-m", 120);
        if (!row) {
            state.SkipWithError(row.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(row->data());
    }
}

void BM_ReadStyleRowStored(benchmark::State& state) { read_row(state, false); }
void BM_ReadStyleRowDeflated(benchmark::State& state) { read_row(state, true); }

BENCHMARK(BM_ReadStyleRowStored)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadStyleRowDeflated)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
