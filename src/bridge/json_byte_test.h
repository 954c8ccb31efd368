// The eight-bytes-at-a-time scan of the JSON string scanners (the reader and
// the writer), which copy plain runs in whole words.
#pragma once

#include <cstdint>
#include <cstring>

namespace vonta::bridge {

// True when one of the eight bytes of `w` is a quote, a back slash, a control
// character or not ASCII: the bytes a JSON string scanner must look at. The
// other bytes can be copied eight at a time.
inline bool word_needs_json_attention(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    const auto has_zero = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
    const std::uint64_t quote = has_zero(w ^ (ones * '"'));
    const std::uint64_t slash = has_zero(w ^ (ones * '\\'));
    const std::uint64_t control = (w - ones * 0x20) & ~w & highs;
    return (quote | slash | control | (w & highs)) != 0;
}

// The end of the run from `p` of bytes that a JSON string holds as they are:
// the first quote, back slash, control character or byte that is not ASCII,
// or `end`. A recording's Base64 is tens of megabytes of such bytes.
inline const char* plain_json_run_end(const char* p, const char* end) {
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if (word_needs_json_attention(w)) break;
        p += 8;
    }
    while (p != end) {
        const auto b = static_cast<unsigned char>(*p);
        if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) break;
        ++p;
    }
    return p;
}

}  // namespace vonta::bridge
