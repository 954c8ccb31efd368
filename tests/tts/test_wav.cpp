/*
 * Checks the conversion from float samples to 16-bit PCM, and the 44-byte mono 24000 Hz WAV that
 * write_wav builds around them. pcm16_sample saturates at the ends and scales positive values by
 * 32767 and negative values by 32768. It truncates toward zero, and NaN gives 0. write_wav takes
 * either one sequence of samples or a list of pieces. It derives the RIFF and data size fields
 * from the sample count, and refuses counts those 32-bit fields cannot hold.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "support/result_assert.h"
#include "tts/wav.h"

namespace vonta::tts {
namespace {

TEST(SampleConversion, ScalesSaturatesAndTruncates) {
    struct Case {
        float x;
        std::int16_t pcm;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // For example, 0.5 * 32767 = 16383.5 truncates to 16383, while -0.5 * 32768 = -16384 is exact.
    // Likewise 0.00001 * 32767 = 0.33 and -0.00003 * 32768 = -0.98 both become 0.
    const std::vector<Case> cases = {
        {1.5f, 32767},       {1.0f, 32767},     {0.5f, 16383},       {0.00001f, 0},       {-0.00003f, 0},
        {-0.5f, -16384},     {-1.0f, -32768},   {-2.0f, -32768},     {0.0f, 0},           {-0.0f, 0},
        {inf, 32767},        {-inf, -32768},    {std::nanf(""), 0},  {-std::nanf(""), 0}, {0.99999f, 32766},
        {-0.99999f, -32767}, {1.0f / 32767, 1}, {-1.0f / 32768, -1}, {0.75f, 24575},      {-0.75f, -24576},
    };
    for (const auto& c : cases) EXPECT_EQ(pcm16_sample(c.x), c.pcm) << c.x;
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The fields are read little-endian. The top byte is widened before the 24-bit shift, because
    // a byte promoted to int and shifted that far could exceed int's range.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

TEST(WavWriter, HeaderIsByteExact) {
    // Three samples make 6 data bytes, so the RIFF size is 36 + 6 = 42.
    auto wav = write_wav(std::vector<float>{1.0f, -1.0f, 0.5f});
    ASSERT_OK(wav);
    // clang-format off
    const std::vector<std::uint8_t> expected = {
        'R', 'I', 'F', 'F', 42, 0, 0, 0,                    // 36 + 6 data bytes
        'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
        16, 0, 0, 0,                                        // format chunk size
        1, 0, 1, 0,                                         // PCM, one channel
        0xC0, 0x5D, 0, 0,                                   // 24000 Hz
        0x80, 0xBB, 0, 0,                                   // 48000 bytes a second
        2, 0, 16, 0,                                        // frame of 2 bytes, 16 bits
        'd', 'a', 't', 'a', 6, 0, 0, 0,
        0xFF, 0x7F, 0x00, 0x80, 0xFF, 0x3F,                 // 32767, -32768, 16383
    };
    // clang-format on
    EXPECT_EQ(*wav, expected);
}

TEST(WavWriter, EmptyRecordingIsTheHeaderAlone) {
    auto wav = write_wav(std::span<const float>{});
    ASSERT_OK(wav);
    ASSERT_EQ(wav->size(), 44u);
    // With no samples, the RIFF size at offset 4 is 36 and the data size at offset 40 is 0.
    EXPECT_EQ(u32_at(*wav, 4), 36u);
    EXPECT_EQ(u32_at(*wav, 40), 0u);
}

TEST(WavWriter, RefusesARecordingTheSizeFieldsCannotDescribe) {
    // 2147483630 samples would need 36 + D > 2^32 - 1. The size is refused
    // before any sample is read, so a span that only claims it is enough.
    const float one = 0.0f;
    // 2147483630 samples take 4294967260 data bytes, and adding 36 gives exactly 2^32.
    auto wav = write_wav(std::span<const float>(&one, 2147483630u));
    ASSERT_FALSE(wav);
    EXPECT_EQ(wav.error(), "WAV write: 2147483630 samples exceed the 32-bit size fields of the header");
}

TEST(WavWriter, PiecesFollowEachOtherDirectly) {
    // An empty piece adds nothing, and pieces are joined with nothing in between.
    const std::vector<std::vector<float>> pieces = {{0.5f, -0.5f}, {}, {1.0f}, {-1.0f, 0.0f}};
    auto joined = write_wav(pieces);
    auto whole = write_wav(std::vector<float>{0.5f, -0.5f, 1.0f, -1.0f, 0.0f});
    ASSERT_OK(joined);
    ASSERT_OK(whole);
    EXPECT_EQ(*joined, *whole);
    auto none = write_wav(std::vector<std::vector<float>>{});
    ASSERT_OK(none);
    EXPECT_EQ(none->size(), 44u);
}

TEST(WavWriter, LengthAndSizeFieldsFollowTheSampleCount) {
    for (std::size_t n : {1u, 2u, 1000u, 24000u, 100001u}) {
        std::vector<float> samples(n);
        // The values cycle from -1.0 to 0.99 in steps of 0.01, so the samples cover the negative,
        // zero and positive cases.
        for (std::size_t i = 0; i < n; ++i) samples[i] = static_cast<float>(i % 200) / 100.0f - 1.0f;
        auto wav = write_wav(samples);
        ASSERT_OK(wav);
        ASSERT_EQ(wav->size(), 44 + 2 * n);
        EXPECT_EQ(u32_at(*wav, 4), 36 + 2 * n);
        EXPECT_EQ(u32_at(*wav, 40), 2 * n);
        // Samples follow the header in order, little-endian, nothing after them.
        for (std::size_t i : {std::size_t{0}, n / 2, n - 1}) {
            // Sample i occupies bytes 44 + 2i (low byte) and 45 + 2i (high byte).
            const auto value = static_cast<std::int16_t>((*wav)[44 + 2 * i] | ((*wav)[45 + 2 * i] << 8));
            EXPECT_EQ(value, pcm16_sample(samples[i])) << n << " at " << i;
        }
    }
}

}  // namespace
}  // namespace vonta::tts
