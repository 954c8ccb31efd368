#include "lib/base64.h"

#include <array>

#include "common/unicode.h"

namespace vonta::lib {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters per 12 input bits: half the table look-ups of the
// textbook loop, and the table still fits in the first-level cache.
constexpr std::array<char, 2 * 4096> make_pair_table() {
    std::array<char, 2 * 4096> t{};
    for (int v = 0; v < 4096; ++v) {
        t[2 * v] = kAlphabet[v >> 6];
        t[2 * v + 1] = kAlphabet[v & 0x3F];
    }
    return t;
}
constexpr auto kPairs = make_pair_table();

// Byte to 6-bit value; the markers send everything else to the careful path.
constexpr std::uint8_t kPad = 64;
constexpr std::uint8_t kAsciiSpace = 0x80;
constexpr std::uint8_t kOther = 0xFF;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
    std::array<std::uint8_t, 256> t{};
    for (auto& v : t) v = kOther;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    t['='] = kPad;
    for (unsigned char c : {'\t', '\n', '\v', '\f', '\r', ' '}) t[c] = kAsciiSpace;
    return t;
}
constexpr auto kDecode = make_decode_table();

std::string invalid_char(char32_t c) {
    std::string text = "Invalid base64 char: ";
    unicode::append_utf8(text, c);
    return text;
}

// Decodes one full group of characters already stripped of white space.
Result<std::uint8_t*> decode_group(const char32_t (&g)[4], std::uint8_t* out) {
    std::uint32_t s[4];
    for (int k = 0; k < 4; ++k) {
        const std::uint8_t v = g[k] < 0x80 ? kDecode[g[k]] : kOther;
        if (v > kPad) return fail(invalid_char(g[k]));
        s[k] = v == kPad ? 0 : v;
    }
    *out++ = static_cast<std::uint8_t>((s[0] << 2) | (s[1] >> 4));
    if (g[2] != U'=') *out++ = static_cast<std::uint8_t>((s[1] << 4) | (s[2] >> 2));
    if (g[3] != U'=') *out++ = static_cast<std::uint8_t>((s[2] << 6) | s[3]);
    return out;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    const std::size_t n = bytes.size();
    std::string out((n + 2) / 3 * 4, '\0');
    char* w = out.data();
    const std::uint8_t* p = bytes.data();
    const std::uint8_t* const full_end = p + n / 3 * 3;
    for (; p != full_end; p += 3, w += 4) {
        const std::uint32_t v = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
        const char* hi = &kPairs[2 * (v >> 12)];
        const char* lo = &kPairs[2 * (v & 0xFFF)];
        w[0] = hi[0];
        w[1] = hi[1];
        w[2] = lo[0];
        w[3] = lo[1];
    }
    const std::size_t rest = n % 3;
    if (rest != 0) {
        const std::uint32_t b0 = p[0];
        const std::uint32_t b1 = rest == 2 ? p[1] : 0;
        w[0] = kAlphabet[b0 >> 2];
        w[1] = kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
        w[2] = rest == 2 ? kAlphabet[(b1 & 0x0F) << 2] : '=';
        w[3] = '=';
    }
    return out;
}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    // The characters left after white space is removed are at most the bytes
    // of the text, so this one allocation always suffices; it is trimmed at
    // the end without moving.
    std::vector<std::uint8_t> out(text.size() / 4 * 3);
    std::uint8_t* w = out.data();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();

    char32_t group[4];
    int held = 0;
    std::size_t i = 0;
    while (i < size) {
        // Plain runs of four alphabet bytes, the whole of a well-formed text.
        if (held == 0) {
            while (i + 4 <= size) {
                const std::uint32_t s0 = kDecode[bytes[i]], s1 = kDecode[bytes[i + 1]];
                const std::uint32_t s2 = kDecode[bytes[i + 2]], s3 = kDecode[bytes[i + 3]];
                if ((s0 | s1 | s2 | s3) >= kPad) break;
                const std::uint32_t v = (s0 << 18) | (s1 << 12) | (s2 << 6) | s3;
                w[0] = static_cast<std::uint8_t>(v >> 16);
                w[1] = static_cast<std::uint8_t>(v >> 8);
                w[2] = static_cast<std::uint8_t>(v);
                w += 3;
                i += 4;
            }
            if (i == size) break;
        }
        // Everything else one character at a time: white space, padding,
        // characters outside the alphabet, text that is not ASCII.
        char32_t c = bytes[i];
        if (c < 0x80) {
            ++i;
            if (kDecode[c] == kAsciiSpace) continue;
        } else {
            c = unicode::next_scalar_lossy(text, i);
            if (unicode::is_white_space(c)) continue;
        }
        group[held++] = c;
        if (held == 4) {
            auto next = decode_group(group, w);
            if (!next) return next.take_error();
            w = *next;
            held = 0;
        }
    }
    // A last group of one to three characters is dropped unread.
    out.resize(static_cast<std::size_t>(w - out.data()));
    return out;
}

}  // namespace vonta::lib
