// JSON text of the page's calls: request bodies as the shell and the command
// handler read them, answers as the shell writes them. A body can carry the
// Base64 of a whole recording (tens of megabytes), which a character-at-a-time
// reader takes hundreds of milliseconds over; answers must be compact, with
// numbers in their shortest round-trip form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace vonta::bridge {

// How many levels of arrays and objects a text may nest ([[1]] is two).
// Everything that walks a value (printing, comparing) recurses once per
// level, so a deeper text is refused before any of it is built.
inline constexpr int kMaxJsonDepth = 512;
inline constexpr std::string_view kJsonTooDeep = "JSON nested deeper than 512 levels";

// Parses one JSON document (RFC 8259; a leading UTF-8 byte order mark is
// skipped). Accepts and rejects exactly what nlohmann::json::parse does, and
// fails with its message, but copies a long string only once; a document
// nested deeper than kMaxJsonDepth fails with kJsonTooDeep.
Result<nlohmann::json> parse_json_body(std::string_view text);

// Compact JSON: no blanks between tokens, objects in the order the value
// holds them, non-ASCII characters as UTF-8 (ill-formed UTF-8 as U+FFFD),
// numbers by format_json_number.
std::string to_json_text(const nlohmann::json& value);

// A JSON text with its long strings apart, for a reader that puts them back
// in place itself: `text` has null where each string of at least
// `long_from` bytes stood, and `long_strings` has those strings in the order
// of the text. Each comes with the JSON text of its path (an array of the
// keys and indexes that lead to it, outermost first; [] for the whole value)
// and as pieces of about `piece_bytes`: each piece is the JSON text of a
// string, cut between characters, and the pieces' strings joined make the
// whole string. The pieces write U+2028 and U+2029 as escapes, so that each
// is also a JavaScript string literal.
struct SplitJsonText {
    struct LongString {
        std::string path;
        std::vector<std::string> pieces;
    };
    std::string text;
    std::vector<LongString> long_strings;
};
SplitJsonText to_split_json_text(const nlohmann::json& value, std::size_t long_from, std::size_t piece_bytes);

// The shortest decimal form that reads back to the same double: a whole
// number keeps ".0" (1.0), plain decimals from 1e-5 up to below 1e16
// (0.00025), an exponent otherwise (1e16, 1.5e-7); null when not finite.
std::string format_json_number(double value);

}  // namespace vonta::bridge
