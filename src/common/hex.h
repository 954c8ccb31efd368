// Hexadecimal digits: read as percent-encoded paths and JSON \u escapes write
// them, and written in lowercase for random names and escapes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vonta {

// 0 to 15 for a digit of either case, -1 for any other character.
constexpr int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The lowercase digit of the low four bits of a value.
constexpr char lower_hex_digit(unsigned value) { return "0123456789abcdef"[value & 15]; }

// Each byte as two lowercase digits, the high one first.
inline std::string lower_hex_bytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        out.push_back(lower_hex_digit(b >> 4));
        out.push_back(lower_hex_digit(b));
    }
    return out;
}

// A value in lowercase digits without leading zeros ("0" for zero).
inline std::string lower_hex(std::uint32_t value) {
    std::string out;
    do {
        out.insert(out.begin(), lower_hex_digit(value));
        value /= 16;
    } while (value != 0);
    return out;
}

}  // namespace vonta
