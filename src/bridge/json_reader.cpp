// A reader for request bodies that is quick where bodies are big: a string is
// scanned eight bytes at a time and copied once, straight into its value.
// It takes only documents it fully understands; anything else (an error, a
// byte order mark, an integer beyond 64 bits) goes to nlohmann's reader,
// which then decides and words the error, so the two never disagree on what
// a body means. Both stop at the same nesting depth.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "bridge/json_byte_test.h"
#include "bridge/json_text.h"
#include "common/hex.h"
#include "common/unicode.h"

namespace vonta::bridge {
namespace {

// Reads one document through a pointer pair that only moves forward; a method that returns nullopt
// or false ends the attempt, and parse_json_body then hands the whole body to nlohmann's reader,
// unless too_deep_ was set.
class FastReader {
public:
    explicit FastReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    // The whole text must be one value with only whitespace after it, so "1 2" fails at the second
    // value.
    std::optional<nlohmann::json> document() {
        auto value = parse_value(0);
        skip_space();
        if (!value || p_ != end_) return std::nullopt;
        return value;
    }

    // Everything before the opening that went too deep was understood, so
    // nlohmann's reader would reach the same opening: no need to ask it.
    bool too_deep() const { return too_deep_; }

private:
    // Only the four whitespace bytes JSON allows are skipped; any other byte, such as a form feed,
    // is left to make the document fail.
    void skip_space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    // The whole word is compared against the bytes that remain, so a text cut short such as "tru"
    // fails instead of reading past the end.
    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
            return false;
        p_ += word.size();
        return true;
    }

    // `depth`: how many arrays and objects enclose the value.
    std::optional<nlohmann::json> parse_value(int depth) {
        skip_space();
        // An empty or all-space body, or a value missing after a comma or colon, ends here.
        if (p_ == end_) return std::nullopt;
        switch (*p_) {
            case '{':
                // An opening at depth kMaxJsonDepth or more is refused, so at most kMaxJsonDepth
                // arrays and objects nest inside one another.
                if (depth >= kMaxJsonDepth) return refuse_depth();
                return parse_object(depth);
            case '[':
                if (depth >= kMaxJsonDepth) return refuse_depth();
                return parse_array(depth);
            case '"': {
                std::string s;
                if (!parse_string(s)) return std::nullopt;
                return nlohmann::json(std::move(s));
            }
            case 't':
                if (literal("true")) return nlohmann::json(true);
                return std::nullopt;
            case 'f':
                if (literal("false")) return nlohmann::json(false);
                return std::nullopt;
            case 'n':
                if (literal("null")) return nlohmann::json(nullptr);
                return std::nullopt;
            // Any other first byte, a digit, a minus or junk, goes to the number reader, which
            // rejects what is not a number.
            default: return parse_number();
        }
    }

    std::optional<nlohmann::json> refuse_depth() {
        too_deep_ = true;
        return std::nullopt;
    }

    std::optional<nlohmann::json> parse_object(int depth) {
        ++p_;
        nlohmann::json object = nlohmann::json::object();
        skip_space();
        // The empty object is settled here, because the loop below needs a key before each value.
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return object;
        }
        while (true) {
            skip_space();
            std::string key;
            // After a comma a key must follow, so a trailing comma as in {"a":1,} fails here.
            if (p_ == end_ || *p_ != '"' || !parse_string(key)) return std::nullopt;
            skip_space();
            if (p_ == end_ || *p_ != ':') return std::nullopt;
            ++p_;
            auto value = parse_value(depth + 1);
            if (!value) return std::nullopt;
            // A repeated key keeps its last value, as nlohmann's reader does.
            object[std::move(key)] = std::move(*value);
            skip_space();
            if (p_ == end_) return std::nullopt;
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ != '}') return std::nullopt;
            ++p_;
            return object;
        }
    }

    std::optional<nlohmann::json> parse_array(int depth) {
        ++p_;
        nlohmann::json array = nlohmann::json::array();
        skip_space();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return array;
        }
        while (true) {
            // A trailing comma as in [1,] reaches parse_value at the ']', which the number reader
            // rejects.
            auto value = parse_value(depth + 1);
            if (!value) return std::nullopt;
            array.push_back(std::move(*value));
            skip_space();
            if (p_ == end_) return std::nullopt;
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ != ']') return std::nullopt;
            ++p_;
            return array;
        }
    }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    // The JSON number grammar exactly; integers that fit 64 bits stay
    // integers, everything else is a double, correctly rounded.
    std::optional<nlohmann::json> parse_number() {
        // `start` keeps the minus sign so that from_chars below reads the whole number text, sign
        // included.
        const char* start = p_;
        bool negative = false, integral = true;
        if (p_ != end_ && *p_ == '-') {
            negative = true;
            ++p_;
        }
        if (p_ == end_ || !is_digit(*p_)) return std::nullopt;
        // A leading zero ends the integer part: in "01" only "0" is read, and the '1' after it
        // makes the caller fail.
        if (*p_ == '0') {
            ++p_;
        } else {
            while (p_ != end_ && is_digit(*p_)) ++p_;
        }
        if (p_ != end_ && *p_ == '.') {
            integral = false;
            ++p_;
            // A fraction or an exponent needs at least one digit, so "1." and "1e" fail.
            if (p_ == end_ || !is_digit(*p_)) return std::nullopt;
            while (p_ != end_ && is_digit(*p_)) ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integral = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !is_digit(*p_)) return std::nullopt;
            while (p_ != end_ && is_digit(*p_)) ++p_;
        }
        if (integral) {
            // Negative integers are read as int64 and the rest as uint64: 18446744073709551615
            // stays an integer, while -9223372036854775809 goes to nlohmann's reader.
            if (negative) {
                std::int64_t v = 0;
                const auto r = std::from_chars(start, p_, v);
                if (r.ec == std::errc() && r.ptr == p_) return nlohmann::json(v);
            } else {
                std::uint64_t v = 0;
                const auto r = std::from_chars(start, p_, v);
                if (r.ec == std::errc() && r.ptr == p_) return nlohmann::json(v);
            }
            return std::nullopt;  // beyond 64 bits: the careful reader's case
        }
        double v = 0;
        const auto r = std::from_chars(start, p_, v);
        // A double beyond range comes back from from_chars as an error and is left to nlohmann's
        // reader; the finite check keeps infinities out as well.
        if (r.ec != std::errc() || r.ptr != p_ || !std::isfinite(v)) return std::nullopt;
        return nlohmann::json(v);
    }

    // Four hex digits become one 16-bit code; with fewer than four bytes left or a byte that is
    // not hex it fails, and p_ moves only on success.
    bool parse_hex4(std::uint32_t& out) {
        if (end_ - p_ < 4) return false;
        out = 0;
        for (int k = 0; k < 4; ++k) {
            const int v = hex_digit_value(p_[k]);
            if (v < 0) return false;
            out = (out << 4) | static_cast<std::uint32_t>(v);
        }
        p_ += 4;
        return true;
    }

    // Length of the well-formed UTF-8 sequence at p_, 0 when there is none.
    std::size_t utf8_length() const {
        std::size_t bad = 0;
        return unicode::well_formed_length(std::string_view(p_, static_cast<std::size_t>(end_ - p_)), 0, bad);
    }

    bool parse_string(std::string& out) {
        ++p_;  // the opening quote
        while (true) {
            const char* run = p_;
            // Plain bytes are copied with one append per run; the loop stops only at a byte that
            // needs a decision.
            p_ = plain_json_run_end(p_, end_);
            out.append(run, static_cast<std::size_t>(p_ - run));
            // A string with no closing quote fails.
            if (p_ == end_) return false;
            const auto b = static_cast<unsigned char>(*p_);
            if (b == '"') {
                ++p_;
                return true;
            }
            // A raw control byte inside a string is not allowed by JSON.
            if (b < 0x20) return false;
            if (b >= 0x80) {
                const std::size_t len = utf8_length();
                // Bytes that are not well-formed UTF-8 fail, so malformed text is left to
                // nlohmann's reader.
                if (len == 0) return false;
                out.append(p_, len);
                p_ += len;
                continue;
            }
            // A back slash.
            ++p_;
            if (p_ == end_) return false;
            const char e = *p_++;
            switch (e) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    std::uint32_t c = 0;
                    if (!parse_hex4(c)) return false;
                    // A low surrogate with no high one before it fails.
                    if (c >= 0xDC00 && c <= 0xDFFF) return false;
                    if (c >= 0xD800 && c <= 0xDBFF) {
                        std::uint32_t low = 0;
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                        p_ += 2;
                        if (!parse_hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    }
                    unicode::append_utf8(out, static_cast<char32_t>(c));
                    break;
                }
                // Any other escaped character, such as \x, fails.
                default: return false;
            }
        }
    }

    const char* p_;
    const char* end_;
    bool too_deep_ = false;
};

// Thrown from nlohmann's parse callback to stop the parse at the first opening that is too deep;
// caught in parse_json_body.
struct TooDeep {};

}  // namespace

// Tries the fast reader first; only when that fails without reaching the depth limit does
// nlohmann's reader parse the text again from the start.
Result<nlohmann::json> parse_json_body(std::string_view text) {
    FastReader fast(text);
    if (auto value = fast.document()) return std::move(*value);
    if (fast.too_deep()) return fail(std::string(kJsonTooDeep));
    // The callback sees each opening with the number of levels around it.
    auto limit_depth = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        const bool opens =
            event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start;
        // Throwing, rather than returning false (which would only drop the value), stops the
        // parse, so the depth error is reported as such.
        if (opens && depth >= kMaxJsonDepth) throw TooDeep{};
        return true;
    };
    try {
        return nlohmann::json::parse(text.begin(), text.end(), limit_depth);
    } catch (const TooDeep&) {
        return fail(std::string(kJsonTooDeep));
    } catch (const nlohmann::json::exception& e) {
        // nlohmann's own message becomes the error text.
        return fail(e.what());
    }
}

}  // namespace vonta::bridge
