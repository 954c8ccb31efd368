/*
 * Writes JSON values as compact text with the program's own number layout. append_value walks a
 * value recursively; strings go through append_escaped, doubles through format_json_number.
 * to_split_json_text runs the same walk with a Splitter, which writes null in place of each long
 * string and records that string separately, with its path and its text cut into pieces by
 * json_string_pieces.
 */
#include "bridge/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bridge/json_byte_test.h"
#include "common/unicode.h"

namespace vonta::bridge {
namespace {

// `script_safe` also writes U+2028 and U+2029 as escapes, which end a line
// inside a JavaScript string literal.
void append_escaped(std::string& out, std::string_view s, bool script_safe = false) {
    // A recording's Base64 is one long string: make room for it at once
    // rather than by repeated doubling.
    if (s.size() >= 65536) out.reserve(out.size() + s.size() + 64);
    out.push_back('"');
    const char* p = s.data();
    const char* const end = p + s.size();
    // Runs of plain bytes are copied whole; each stop handles one non-ASCII character or one byte
    // that needs an escape.
    while (p != end) {
        const char* run = p;
        p = plain_json_run_end(p, end);
        out.append(run, static_cast<std::size_t>(p - run));
        if (p == end) break;
        const auto b = static_cast<unsigned char>(*p);
        if (b >= 0x80) {
            std::size_t i = static_cast<std::size_t>(p - s.data());
            const std::size_t start = i;
            const char32_t c = unicode::next_scalar_lossy(s, i);
            // When next_scalar_lossy yields U+FFFD for bytes other than that character's own
            // encoding, a freshly encoded U+FFFD is written instead of the bytes read; a real
            // U+FFFD in the input is copied as it is.
            if (c == 0xFFFD && s.substr(start, i - start) != "\xEF\xBF\xBD") {
                unicode::append_utf8(out, c);
            } else if (script_safe && (c == 0x2028 || c == 0x2029)) {
                out += c == 0x2028 ? "\\u2028" : "\\u2029";
            } else {
                out.append(s.data() + start, i - start);
            }
            p = s.data() + i;
            continue;
        }
        switch (b) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", b);
                out += buffer;
            }
        }
        ++p;
    }
    out.push_back('"');
}

// The string's JSON text in pieces, each cut before a byte that starts a
// character, so that each piece reads as the same characters as it does
// within the whole.
std::vector<std::string> json_string_pieces(std::string_view s, std::size_t piece_bytes) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < s.size();) {
        const std::size_t end = unicode::piece_end(s, at, piece_bytes);
        std::string piece;
        // Each piece is quoted on its own and escaped for script use.
        append_escaped(piece, s.substr(at, end - at), true);
        pieces.push_back(std::move(piece));
        at = end;
    }
    // An empty string still yields one piece, the empty JSON string.
    if (pieces.empty()) pieces.emplace_back("\"\"");
    return pieces;
}

// Where a writer puts long strings apart, and the path to the value that it
// writes now.
struct Splitter {
    // Strings of at least this many bytes are taken out of the text.
    std::size_t long_from;
    std::size_t piece_bytes;
    // Keys and indexes from the root to the value being written; the push and pop around each
    // member keep it current.
    nlohmann::json path = nlohmann::json::array();
    std::vector<SplitJsonText::LongString> long_strings;
};

void append_value(std::string& out, const nlohmann::json& value, Splitter* split = nullptr) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
        // A discarded value is written as null.
        case nlohmann::json::value_t::discarded: out += "null"; break;
        case nlohmann::json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
        // Integers are written without a point, while format_json_number always gives a point or
        // an exponent, so the text keeps integers and doubles apart.
        case nlohmann::json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
        case nlohmann::json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
        case nlohmann::json::value_t::number_float: out += format_json_number(value.get<double>()); break;
        case nlohmann::json::value_t::string: {
            const std::string& s = value.get_ref<const std::string&>();
            if (split != nullptr && s.size() >= split->long_from) {
                out += "null";
                // The long string's place holds null, and its path is recorded as JSON text: for
                // {"a":["x",LONG]} the path is ["a",1].
                split->long_strings.push_back({to_json_text(split->path), json_string_pieces(s, split->piece_bytes)});
            } else {
                append_escaped(out, s);
            }
            break;
        }
        case nlohmann::json::value_t::array: {
            out.push_back('[');
            std::size_t index = 0;
            for (const auto& item : value) {
                if (index != 0) out.push_back(',');
                if (split != nullptr) split->path.push_back(index);
                ++index;
                append_value(out, item, split);
                if (split != nullptr) split->path.erase(split->path.size() - 1);
            }
            out.push_back(']');
            break;
        }
        case nlohmann::json::value_t::object: {
            out.push_back('{');
            bool first = true;
            // nlohmann::json keeps object members in a std::map, so keys come out sorted.
            for (const auto& [key, item] : value.items()) {
                if (!first) out.push_back(',');
                first = false;
                append_escaped(out, key);
                out.push_back(':');
                if (split != nullptr) split->path.push_back(key);
                append_value(out, item, split);
                if (split != nullptr) split->path.erase(split->path.size() - 1);
            }
            out.push_back('}');
            break;
        }
        case nlohmann::json::value_t::binary: {
            // Not produced by the commands; written the way nlohmann writes it.
            out += value.dump();
            break;
        }
    }
}

}  // namespace

std::string to_json_text(const nlohmann::json& value) {
    std::string out;
    append_value(out, value);
    return out;
}

SplitJsonText to_split_json_text(const nlohmann::json& value, std::size_t long_from, std::size_t piece_bytes) {
    // A piece size of zero is raised to one.
    Splitter split{long_from, piece_bytes == 0 ? 1 : piece_bytes, nlohmann::json::array(), {}};
    SplitJsonText out;
    append_value(out.text, value, &split);
    out.long_strings = std::move(split.long_strings);
    return out;
}

std::string format_json_number(double value) {
    // NaN and infinities have no JSON form and are written as null.
    if (!std::isfinite(value)) return "null";
    // Zero keeps its sign: -0.0 is written as "-0.0".
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    // Shortest round-trip digits, then laid out by their decimal exponent.
    char buffer[64];
    // to_chars in scientific form without a precision gives the shortest digits that read back as
    // the same double, for example 1234.5 as "1.2345e+03".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
    std::string out;
    if (sci.front() == '-') {
        out.push_back('-');
        sci.remove_prefix(1);
    }
    const auto e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e)) {
        if (c != '.') digits.push_back(c);
    }
    const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
    // The value is 0.<digits> x 10^point.
    const int point = exponent + 1;
    const int count = static_cast<int>(digits.size());
    // From 1 up to below 10^16 the value is written in plain form: 1234.5 gives digits 12345 and
    // point 4, so "1234.5"; 100.0 gives digits 1 and point 3, so "100.0".
    if (point > 0 && point <= 16) {
        if (count <= point) {
            out += digits;
            out.append(static_cast<std::size_t>(point - count), '0');
            out += ".0";
        } else {
            out.append(digits, 0, static_cast<std::size_t>(point));
            out.push_back('.');
            out.append(digits, static_cast<std::size_t>(point));
        }
    } else if (point <= 0 && point > -5) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        // Everything else gets an exponent with no plus sign: 1e17 has point 18 and becomes
        // "1e17", and 1.5e-7 becomes "1.5e-7".
        out.push_back(digits[0]);
        if (count > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        out += std::to_string(point - 1);
    }
    return out;
}

}  // namespace vonta::bridge
