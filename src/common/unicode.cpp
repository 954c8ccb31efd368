/*
 * Decodes, checks, repairs and cuts UTF-8 by hand. well_formed_length is the one validator:
 * to_valid_utf8, is_valid_utf8 and next_scalar_lossy all step by its answer and replace each
 * maximal ill-formed subpart with U+FFFD. next_scalar and sequence_length trust their input and
 * must only see text that has already been checked. trim_white_space and piece_end work on byte
 * positions and skip continuation bytes (10xxxxxx) to keep cuts between characters.
 */
#include "common/unicode.h"

namespace vonta::unicode {

bool is_white_space(char32_t c) {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x85) return false;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

char32_t next_scalar(std::string_view utf8, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(utf8[pos]);
    const std::size_t len = sequence_length(lead);
    // The lead byte keeps 7, 5, 4 or 3 payload bits, and each continuation byte shifts in 6 more;
    // for example E2 80 A6 builds 0x2, then 0x80, then 0x2026.
    char32_t c = len == 1 ? lead : len == 2 ? (lead & 0x1F) : len == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[pos + k]) & 0x3F);
    pos += len;
    return c;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::size_t well_formed_length(std::string_view s, std::size_t i, std::size_t& bad) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return 1;
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    // C0, C1 and F5 to FF can never lead a sequence, and neither can a stray continuation byte;
    // each of them is a one-byte bad subpart.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        // Narrowing the second byte's range rejects overlong forms (E0 below A0, F0 below 90),
        // surrogates (ED above 9F) and values above U+10FFFF (F4 above 8F).
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        bad = 1;
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) {
            // bad counts only the bytes that were valid so far, so the offending byte is read
            // again as a new start; for example E2 41 gives one U+FFFD and then "A".
            bad = k;
            return 0;
        }
        const auto b = static_cast<unsigned char>(s[i + k]);
        const unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
        if (b < min || b > max) {
            bad = k;
            return 0;
        }
    }
    return len;
}

char32_t next_scalar_lossy(std::string_view bytes, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t bad = 0;
    if (well_formed_length(bytes, pos, bad) == 0) {
        pos += bad;
        return kReplacement;
    }
    return next_scalar(bytes, pos);
}

std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t bad = 0;
        const std::size_t len = well_formed_length(bytes, i, bad);
        if (len > 0) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            append_utf8(out, kReplacement);
            i += bad;
        }
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t bad = 0;
        const std::size_t len = well_formed_length(bytes, i, bad);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string_view trim_white_space(std::string_view utf8) {
    std::size_t begin = 0;
    while (begin < utf8.size()) {
        std::size_t next = begin;
        if (!is_white_space(next_scalar(utf8, next))) break;
        begin = next;
    }
    std::size_t end = utf8.size();
    while (end > begin) {
        // Steps back to the lead byte of the last character, never below begin, so the scan cannot
        // re-enter the text already trimmed at the front.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80) --start;
        std::size_t probe = start;
        if (!is_white_space(next_scalar(utf8, probe))) break;
        end = start;
    }
    return utf8.substr(begin, end - begin);
}

std::size_t piece_end(std::string_view text, std::size_t at, std::size_t most) {
    const auto continues = [&text](std::size_t i) {
        return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    };
    // Comparing the remaining length avoids computing at + most for a huge most. The cut then
    // backs off over continuation bytes; for example "aé" (61 C3 A9) cut from 0 with most 2 ends
    // at 1.
    std::size_t end = text.size() - at <= most ? text.size() : at + most;
    while (end > at && continues(end)) --end;
    if (end > at) return end;
    // No boundary fits, either because the first character is longer than most or because most is
    // 0, so the piece takes that whole character plus any stray continuation bytes after it.
    end = at + 1;
    while (continues(end)) ++end;
    return end;
}

}  // namespace vonta::unicode
