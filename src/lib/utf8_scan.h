// Reading one character at a time from text that may not be well-formed
// UTF-8, for the scanners that must not trust their input (the Base64 decoder,
// the JSON writer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/unicode.h"

namespace vonta::lib {

// Each ill-formed run counts as one U+FFFD character.
using unicode::next_scalar_lossy;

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

}  // namespace vonta::lib
