/*
 * Converts UTF-8 text to UTF-16 by building surrogate pairs for scalars above U+FFFF, converts
 * back by joining pairs and replacing lone surrogates, and checks UTF-16 for unpaired surrogates.
 */
#include "platform/win32/wide.h"

#include "common/unicode.h"

namespace vonta::platform::win32 {

namespace {
bool is_high(wchar_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(wchar_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
}  // namespace

std::wstring to_wide(std::string_view utf8) {
    const std::string valid = unicode::to_valid_utf8(utf8);
    const std::string_view text = valid;
    std::wstring out;
    // Each UTF-8 byte yields at most one UTF-16 unit, so this size is always enough.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = unicode::next_scalar(text, pos);
        if (c >= 0x10000) {
            // For example, U+1F600 gives v = 0xF600, so the pair is 0xD83D then 0xDE00.
            const char32_t v = c - 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(c));
        }
    }
    return out;
}

std::string from_wide(std::wstring_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const wchar_t u = utf16[i];
        // A pair is joined only when a low surrogate follows; `++i` then skips that low unit.
        if (is_high(u) && i + 1 < utf16.size() && is_low(utf16[i + 1])) {
            const char32_t c =
                0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (static_cast<char32_t>(utf16[i + 1]) - 0xDC00);
            unicode::append_utf8(out, c);
            ++i;
        } else if (is_high(u) || is_low(u)) {
            // A lone high or low surrogate becomes U+FFFD.
            unicode::append_utf8(out, unicode::kReplacement);
        } else {
            unicode::append_utf8(out, static_cast<char32_t>(u));
        }
    }
    return out;
}

bool is_valid_utf16(std::wstring_view utf16) {
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        if (is_high(utf16[i])) {
            // A high surrogate at the end, or one followed by anything but a low surrogate, is
            // unpaired.
            if (i + 1 >= utf16.size() || !is_low(utf16[i + 1])) return false;
            ++i;
        } else if (is_low(utf16[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace vonta::platform::win32
