#include "common/quoted.h"

#include <cstdint>

#include "common/unicode.h"

namespace vonta {

namespace {

std::string lower_hex(std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), kDigits[value % 16]);
        value /= 16;
    } while (value != 0);
    return out;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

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

}  // namespace vonta
