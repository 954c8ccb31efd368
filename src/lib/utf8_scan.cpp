/*
 * Decodes one UTF-8 scalar at `pos` and moves `pos` past the bytes it took; bytes up to the first
 * that cannot continue the sequence yield one U+FFFD.
 */
#include "lib/utf8_scan.h"

namespace vonta::lib {

// Expects pos < text.size(), since the first byte is read unchecked.
char32_t next_scalar_lossy(std::string_view text, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    ++pos;
    if (b0 < 0x80) return b0;
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t c = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        c = b0 & 0x0F;
        // The second byte's range rules out overlong forms (E0, F0) and surrogates (ED), and F4's
        // caps the value at U+10FFFF.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        c = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0xFFFD;
    }
    for (std::size_t k = 1; k < len; ++k) {
        if (pos >= text.size()) return 0xFFFD;
        const auto b = static_cast<unsigned char>(text[pos]);
        const unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
        // A rejected byte is not consumed, so the next call starts from it: for E2 82 41 this
        // returns U+FFFD with pos left on the 41.
        if (b < min || b > max) return 0xFFFD;
        c = (c << 6) | (b & 0x3F);
        ++pos;
    }
    return c;
}

}  // namespace vonta::lib
