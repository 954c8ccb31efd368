/*
 * Turns any bytes into one-line text that fits in an error message or report. Every function
 * decodes with next_scalar_lossy, so ill-formed UTF-8 becomes U+FFFD and never stops it, and
 * writes the result back with append_utf8. quoted_start picks a prefix by counting characters and
 * quotes it through quoted_form. bounded_text caps the byte length of unquoted text. Both mark a
 * cut with the same three-byte ellipsis.
 */
#include "common/quoted.h"

#include <cstdint>

#include "common/hex.h"
#include "common/unicode.h"

namespace vonta {

namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Stands for the part of a text that was cut off.
constexpr std::string_view kCutMark = "\u2026";

}  // namespace

std::string quoted_form(std::string_view text) {
    std::string out = "\"";
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = unicode::next_scalar_lossy(text, pos);
        switch (c) {
            case U'\\': out += "\\\\"; break;
            case U'"': out += "\\\""; break;
            case U'\t': out += "\\t"; break;
            case U'\r': out += "\\r"; break;
            case U'\n': out += "\\n"; break;
            case U'\0': out += "\\0"; break;
            default:
                if (is_control(c))
                    out += "\\u{" + lower_hex(static_cast<std::uint32_t>(c)) + "}";
                else
                    unicode::append_utf8(out, c);
        }
    }
    return out + "\"";
}

std::string quoted_start(std::string_view text, std::size_t max_characters) {
    std::size_t end = 0;
    for (std::size_t shown = 0; end < text.size() && shown < max_characters; ++shown)
        unicode::next_scalar_lossy(text, end);
    // A text of at most max_characters characters gets no mark; for example "abcdef" with 3 gives
    // "abc…" between quotes.
    if (end == text.size()) return quoted_form(text);
    std::string out = quoted_form(text.substr(0, end));
    out.insert(out.size() - 1, kCutMark);
    return out;
}

std::string bounded_text(std::string_view text, std::size_t limit) {
    const std::size_t room = limit > kCutMark.size() ? limit - kCutMark.size() : 0;
    std::string out;
    // The length of the longest whole-character start that leaves room for
    // the mark; only the first `limit` bytes are ever decoded.
    std::size_t cut = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        unicode::append_utf8(out, unicode::next_scalar_lossy(text, pos));
        if (out.size() > limit) {
            // The mark's three bytes are kept free, so "abcdefg" with limit 5 leaves cut at 2 and
            // gives "ab…", exactly 5 bytes.
            out.resize(cut);
            out.append(kCutMark);
            return out;
        }
        if (out.size() <= room) cut = out.size();
    }
    return out;
}

}  // namespace vonta
