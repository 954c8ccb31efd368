/*
 * Encodes float samples as a mono 16-bit PCM WAV file in memory. Both write_wav overloads turn
 * their input into a list of spans for write_pieces. write_pieces totals the samples and checks
 * that the size fits the header's 32-bit fields. It then writes the 44-byte header through
 * write_header, followed by each sample via pcm16_sample, with the pieces back to back.
 */
#include "tts/wav.h"

#include <cmath>
#include <limits>
#include <string>

namespace vonta::tts {

namespace {

// Largest data size for which 36 + D still fits the RIFF size field.
constexpr std::uint64_t kMaxDataBytes = std::numeric_limits<std::uint32_t>::max() - 36;

void put_u16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32(std::uint8_t* at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) at[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

void put_tag(std::uint8_t* at, const char (&tag)[5]) {
    for (int k = 0; k < 4; ++k) at[k] = static_cast<std::uint8_t>(tag[k]);
}

// All header fields are little-endian; bytes per second is kSampleRate times 2 because one channel
// of 16-bit samples makes a 2-byte frame.
void write_header(std::uint8_t* h, std::uint32_t data_bytes) {
    put_tag(h + 0, "RIFF");
    put_u32(h + 4, 36 + data_bytes);
    put_tag(h + 8, "WAVE");
    put_tag(h + 12, "fmt ");
    put_u32(h + 16, 16);               // size of the format chunk
    put_u16(h + 20, 1);                // integer PCM
    put_u16(h + 22, 1);                // channels
    put_u32(h + 24, kSampleRate);      // samples per second
    put_u32(h + 28, kSampleRate * 2);  // bytes per second
    put_u16(h + 32, 2);                // bytes per sample frame
    put_u16(h + 34, 16);               // bits per sample
    put_tag(h + 36, "data");
    put_u32(h + 40, data_bytes);
}

}  // namespace

// Negative values scale by 32768 and positive ones by 32767, so -1 gives -32768 and 1 gives 32767;
// the cast truncates toward zero, so 0.5 gives 16383.
std::int16_t pcm16_sample(float x) {
    if (std::isnan(x)) return 0;
    const float c = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
    float v = c < 0.0f ? c * 32768.0f : c * 32767.0f;
    v = v < -32768.0f ? -32768.0f : (v > 32767.0f ? 32767.0f : v);
    return static_cast<std::int16_t>(v);
}

namespace {

Result<std::vector<std::uint8_t>> write_pieces(std::span<const std::span<const float>> pieces) {
    std::uint64_t count = 0;
    for (const auto& piece : pieces) count += piece.size();
    const std::uint64_t data_bytes = kBytesPerSample * count;
    if (data_bytes > kMaxDataBytes)
        return fail("WAV write: " + std::to_string(count) + " samples exceed the 32-bit size fields of the header");

    std::vector<std::uint8_t> wav(kWavHeaderBytes + static_cast<std::size_t>(data_bytes));
    write_header(wav.data(), static_cast<std::uint32_t>(data_bytes));
    std::uint8_t* out = wav.data() + kWavHeaderBytes;
    for (const auto& piece : pieces) {
        for (const float x : piece) {
            // The uint16 cast keeps the two's-complement bits, so -1 is written as bytes FF FF.
            put_u16(out, static_cast<std::uint16_t>(pcm16_sample(x)));
            out += kBytesPerSample;
        }
    }
    return wav;
}

}  // namespace

Result<std::vector<std::uint8_t>> write_wav(std::span<const std::vector<float>> pieces) {
    // The spans only view each vector's samples; no float data are copied.
    std::vector<std::span<const float>> spans(pieces.begin(), pieces.end());
    return write_pieces(spans);
}

Result<std::vector<std::uint8_t>> write_wav(std::span<const float> samples) {
    const std::span<const float> one[1] = {samples};
    return write_pieces(one);
}

}  // namespace vonta::tts
