// base64_encode and base64_decode on a 20 MB WAV file against GNU coreutils'
// base64 on the same bytes (the whole process, reading the file and writing
// to the null device), reported as coreutils' time over ours.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "lib/base64.h"

// posix_spawn passes this process's environment to the child, so coreutils' base64 runs with the
// same environment as the benchmark.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A 20 MB mono 16-bit WAV: a 44-byte header and a tone with some noise.
std::vector<std::uint8_t> make_wav(std::size_t total) {
    std::vector<std::uint8_t> wav(total);
    // The literal contains embedded NUL bytes, so a fixed count is copied rather than a measured
    // length.
    const char header[] = "RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\xc0\x5d\0\0\x80\xbb\0\0\x02\0\x10\0data";
    // Only the first 40 characters are copied, without the terminating NUL; bytes 40 to 43 keep
    // the vector's zero fill.
    std::copy(header, header + 40, wav.begin());
    std::uint32_t noise = 12345;
    // Each step writes one 16-bit sample from byte 44 on; the i + 1 < total test keeps the pair
    // inside the buffer, leaving a final byte zero if total were odd.
    for (std::size_t i = 44; i + 1 < total; i += 2) {
        noise = noise * 1664525u + 1013904223u;
        // i / 2 counts from 22 at the first sample, so t is that count divided by 24000.
        const double t = static_cast<double>(i / 2) / 24000.0;
        // noise >> 20 lies in 0..4095, so the offset noise is -2048..2047; added to the ±8000
        // tone, the sum stays within int16's range (at most 10047).
        const auto sample = static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265 * 220 * t) + (noise >> 20) - 2048);
        // Low byte first, then high byte: little-endian order.
        wav[i] = static_cast<std::uint8_t>(sample & 0xFF);
        wav[i + 1] = static_cast<std::uint8_t>((sample >> 8) & 0xFF);
    }
    return wav;
}

// Members are initialised in declaration order, so text is encoded from wav before the constructor
// body writes both to disk.
struct Files {
    std::vector<std::uint8_t> wav = make_wav(20'000'000);
    std::string text = vonta::lib::base64_encode(wav);
    std::string wav_path = "/tmp/vonta-bench-base64.wav";
    std::string text_path = "/tmp/vonta-bench-base64.b64";
    Files() {
        std::ofstream(wav_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
        std::ofstream(text_path, std::ios::binary) << text;
    }
    ~Files() {
        ::unlink(wav_path.c_str());
        ::unlink(text_path.c_str());
    }
};

// A function-local static is built on the first call and destroyed at exit. Each benchmark calls
// this before its loop, so building the data and writing the files is never timed.
Files& files() {
    static Files f;
    return f;
}

// Seconds for one run of coreutils' base64 with standard output on /dev/null.
double time_coreutils(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("base64"));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File descriptor 1 in the child is opened on /dev/null, so coreutils' output costs no
    // terminal or pipe time.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The clock starts before the spawn, so coreutils' time includes process creation, reading its
    // input and exiting.
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, "/usr/bin/base64", &actions, nullptr, argv.data(), environ) != 0) return NAN;
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double elapsed = seconds_since(start);
    posix_spawn_file_actions_destroy(&actions);
    // A spawn failure, a nonzero exit or a death by signal gives NaN. NaN carries into the running
    // sum and the counters built from it.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : NAN;
}

void report(benchmark::State& state, double ours, double theirs, std::size_t bytes) {
    // Sums are divided by the iteration count to give milliseconds per run. coreutils_over_ours
    // above 1 means our code was faster.
    state.counters["ours_ms"] = 1000 * ours / static_cast<double>(state.iterations());
    state.counters["coreutils_ms"] = 1000 * theirs / static_cast<double>(state.iterations());
    state.counters["coreutils_over_ours"] = theirs / ours;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_Encode20MBWav(benchmark::State& state) {
    auto& f = files();
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::string text = vonta::lib::base64_encode(f.wav);
        benchmark::DoNotOptimize(text.data());
        const double elapsed = seconds_since(start);
        ours += elapsed;
        // With UseManualTime, only this value feeds the reported time. The coreutils run that
        // follows stays out of it.
        state.SetIterationTime(elapsed);
        // -w0 turns off line wrapping, matching our encoder's unbroken output, so both produce the
        // same text length.
        theirs += time_coreutils({"-w0", f.wav_path});
    }
    report(state, ours, theirs, f.wav.size());
}

void BM_Decode20MBWav(benchmark::State& state) {
    auto& f = files();
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto bytes = vonta::lib::base64_decode(f.text);
        benchmark::DoNotOptimize(bytes);
        const double elapsed = seconds_since(start);
        // The decoded length must equal the original WAV's length for the run to count.
        if (!bytes || bytes->size() != f.wav.size()) state.SkipWithError("decode failed");
        ours += elapsed;
        state.SetIterationTime(elapsed);
        theirs += time_coreutils({"-d", f.text_path});
    }
    report(state, ours, theirs, f.wav.size());
}

BENCHMARK(BM_Encode20MBWav)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Decode20MBWav)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
