// The WAV writer: 16-bit PCM, mono, 24000 Hz, the 44-byte header and the
// samples, all in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/result.h"

namespace vonta::tts {

inline constexpr std::uint32_t kSampleRate = 24000;
inline constexpr std::size_t kWavHeaderBytes = 44;
// One 16-bit sample of the one channel.
inline constexpr std::size_t kBytesPerSample = 2;

// One float sample to 16-bit PCM: clamped to [-1, 1], scaled by 32768 below
// zero and by 32767 otherwise, saturated, truncated toward zero; NaN gives 0.
std::int16_t pcm16_sample(float x);

// The complete file of the samples of all pieces, one after another. The
// pieces are converted straight into the one output buffer, sized once, so a
// long recording is neither concatenated as floats nor regrown. The two size fields are 32-bit, so data of more than
// 4294967259 bytes (2147483629 samples, about 24.8 hours) cannot be described:
// such a recording fails with "WAV write: " rather than being written with
// sizes that wrap around and lie about the file.
Result<std::vector<std::uint8_t>> write_wav(std::span<const std::vector<float>> pieces);
Result<std::vector<std::uint8_t>> write_wav(std::span<const float> samples);

}  // namespace vonta::tts
