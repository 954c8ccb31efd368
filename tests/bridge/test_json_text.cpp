/*
 * Tests the bridge's JSON text functions against nlohmann::json as the reference. Numbers must
 * print in their shortest round-trip form, and output must be compact with JSON escaping.
 * `parse_json_body` must accept and reject the same documents as the reference, with equal values
 * and equal re-rendered text, and must stop at 512 levels of nesting. `to_split_json_text` must
 * lift long strings out as indexed pieces while leaving the remaining text intact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bridge/json_text.h"
#include "support/result_assert.h"

namespace {

using nlohmann::json;
using vonta::bridge::format_json_number;
using vonta::bridge::parse_json_body;
using vonta::bridge::SplitJsonText;
using vonta::bridge::to_json_text;
using vonta::bridge::to_split_json_text;

TEST(JsonNumber, ShortestRoundTripWithAWholeNumberKeepingItsPoint) {
    // Whole numbers keep `.0`. Plain notation runs from 1e-5 up to 1e15, with exponent form
    // outside that range (1e-6 and 1e16). Non-finite values become `null`.
    const std::vector<std::pair<double, std::string>> cases = {
        {1.0, "1.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.00025, "0.00025"},
        {300.0, "300.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 24000, "0.000041666666666666665"},
        {1e-5, "0.00001"},
        {1e-6, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {123456789.125, "123456789.125"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {1.2345678901234568e17, "1.2345678901234568e17"},
        {-2.5, "-2.5"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {INFINITY, "null"},
        {NAN, "null"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(format_json_number(value), text);
        // Infinity and NaN skip the read-back because `"null"` is not a number.
        if (std::isfinite(value)) {
            EXPECT_EQ(json::parse(text).get<double>(), value) << text;
        }
    }
}

TEST(JsonText, IsCompactAndEscapesByTheJsonRules) {
    json value = json::object();
    // Shows keys in compact output with no spaces, and a whole double keeping its point even
    // inside an object.
    value["audio_base64"] = "QUJD";
    value["duration_secs"] = 1.0;
    EXPECT_EQ(to_json_text(value), R"({"audio_base64":"QUJD","duration_secs":1.0})");

    const std::vector<std::pair<json, std::string>> cases = {
        {json(nullptr), "null"},
        {json("C:\\Apps \"x\"\n\t\x01\x7f"), R"("C:\\Apps \"x\"\n\t\u0001)"
                                             "\x7f\""},
        {json("caf\u00e9 \U0001F600"), "\"caf\u00e9 \U0001F600\""},
        {json(std::string("bad \xff\xfe end")), "\"bad \ufffd\ufffd end\""},
        {json(std::string("keep \xef\xbf\xbd")), "\"keep \ufffd\""},
        {json::array({"Bella", 1, -2, true, nullptr, 0.5}), R"(["Bella",1,-2,true,null,0.5])"},
        {json{{"b", json::array()}, {"a", json::object()}}, R"({"a":{},"b":[]})"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(to_json_text(v), text);
}

TEST(JsonBody, AcceptsAndRejectsWhatTheCarefulReaderDoes) {
    const std::vector<std::string> documents = {
        R"({"text":"Hi","voice":"Leo","speed":1})",
        R"({"speed":18446744073709551616})",  // beyond 64 bits: a float
        R"({"speed":-9223372036854775809})",
        R"({"speed":1e400})",  // out of range: an error
        R"({"speed":-0.0,"n":-0})",
        R"({"a":1,"a":2})",       // the last value wins
        "\xEF\xBB\xBF{\"a\":1}",  // byte order mark
        R"( [1, 2.5, "x", null, true, {"k": []}] )",
        R"("\ud83d\ude00 \u00e9 \u0000")",
        R"("\ud800")",  // lone surrogate
        "\"\xff\"",     // not UTF-8
        R"({"a":1,})",
        R"({"a":1} x)",
        "",
        "   ",
        R"([1,2)",
        "01",
        "1.",
        "nul",
        "\"tab\there\"",
    };
    for (const auto& text : documents) {
        auto ours = parse_json_body(text);
        bool reference_ok = true;
        json reference;
        try {
            reference = json::parse(text);
        } catch (const json::exception&) {
            reference_ok = false;
        }
        // Our reader must succeed exactly when the reference does. The text comparison also
        // catches differences a value comparison could miss, such as `-0.0` against `-0`.
        ASSERT_EQ(ours.ok(), reference_ok) << text;
        if (reference_ok) {
            EXPECT_EQ(*ours, reference) << text;
            EXPECT_EQ(to_json_text(*ours), to_json_text(reference)) << text;
        } else {
            EXPECT_FALSE(ours.error().empty());
        }
    }
}

TEST(JsonBody, ReadsUpTo512LevelsAndRefusesDeeperOnEitherReader) {
    // `arrays(2)` is `[[]]` and `objects(2)` is `{"k":{"k":0}}`. Each level adds one bracket or
    // brace.
    auto arrays = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    auto objects = [](std::size_t levels) {
        std::string text;
        for (std::size_t i = 0; i < levels; ++i) text += R"({"k":)";
        return text + "0" + std::string(levels, '}');
    };
    // A byte order mark or an integer beyond 64 bits sends the text to the
    // careful reader, which must stop at the same depth.
    const std::string bom = "\xEF\xBB\xBF";
    // `big` opens one array itself, so `big + arrays(511) + "]"` nests 512 levels and the 512
    // variant nests 513.
    const std::string big = R"([18446744073709551616,)";
    struct Case {
        std::string name, text;
        bool read;
    };
    const std::vector<Case> cases = {
        {"arrays 512", arrays(512), true},
        {"arrays 513", arrays(513), false},
        {"objects 512", objects(512), true},
        {"objects 513", objects(513), false},
        {"bom arrays 512", bom + arrays(512), true},
        {"bom arrays 513", bom + arrays(513), false},
        {"big then 511 more", big + arrays(511) + "]", true},
        {"big then 512 more", big + arrays(512) + "]", false},
        {"arrays 100000", arrays(100'000), false},
        {"objects 100000", objects(100'000), false},
        {"bom arrays 100000", bom + arrays(100'000), false},
        {"unclosed 100000", std::string(100'000, '['), false},
        {"strings do not nest", "[\"" + std::string(1000, '[') + "\"]", true},
    };
    for (const auto& c : cases) {
        auto parsed = parse_json_body(c.text);
        if (c.read) {
            ASSERT_OK(parsed) << c.name;
            EXPECT_EQ(*parsed, json::parse(c.text)) << c.name;
        } else {
            ASSERT_FALSE(parsed.ok()) << c.name;
            EXPECT_EQ(parsed.error(), vonta::bridge::kJsonTooDeep) << c.name;
        }
    }
}

TEST(JsonBody, CarriesAWholeRecordingsTextIntact) {
    std::string base64(19'000'000, 'Q');
    // Every 4093rd byte is taken from `"AZaz09+/"` by `i % 8`, so a dropped or shifted chunk would
    // show. For example, i = 4093 gives index 5, `'9'`.
    for (std::size_t i = 0; i < base64.size(); i += 4093) base64[i] = "AZaz09+/"[i % 8];
    const std::string body = R"({"audioBase64":")" + base64 + R"(","outputPath":"/tmp/out.wav"})";
    auto parsed = parse_json_body(body);
    ASSERT_OK(parsed);
    EXPECT_EQ((*parsed)["audioBase64"].get_ref<const std::string&>(), base64);
    EXPECT_EQ((*parsed)["outputPath"], "/tmp/out.wav");
}

// Strings of at least 16 bytes go apart, cut into pieces of about 7 bytes:
// never inside a character, each piece a JSON string that reads back as its
// part, U+2028 and U+2029 escaped, and the rest of the text unchanged but for
// null in their places.
TEST(SplitJsonText, PutsLongStringsApartWithTheirPathsInPiecesOfWholeCharacters) {
    // Contains multi-byte UTF-8 characters, a quote, a backslash, a newline and the U+2028 and
    // U+2029 characters, so piece cuts and escapes are both tested.
    const std::string tricky = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 q\" b\\ n\n \xE2\x80\xA8\xE2\x80\xA9 end";
    const std::string plain(40, 'A');
    const json value = {{"short", "kept"},
                        {"list", json::array({1, tricky, json{{"inner", plain}, {"__proto__", "x"}}})},
                        {"key \"q\"", plain}};
    const SplitJsonText split = to_split_json_text(value, 16, 7);

    // The expected text is the value with each string of 16 or more bytes replaced by null.
    // `"kept"`, at 4 bytes, stays.
    json nulled = value;
    nulled["list"][1] = nullptr;
    nulled["list"][2]["inner"] = nullptr;
    nulled["key \"q\""] = nullptr;
    EXPECT_EQ(split.text, to_json_text(nulled));

    // Paths are JSON arrays of keys and indices, in key order: `key "q"` sorts before `list`.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {R"(["key \"q\""])", plain}, {R"(["list",1])", tricky}, {R"(["list",2,"inner"])", plain}};
    ASSERT_EQ(split.long_strings.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const SplitJsonText::LongString& long_string = split.long_strings[i];
        EXPECT_EQ(long_string.path, expected[i].first);
        std::string joined;
        for (const std::string& piece : long_string.pieces) {
            EXPECT_EQ(piece.find("\xE2\x80\xA8"), std::string::npos) << piece;
            EXPECT_EQ(piece.find("\xE2\x80\xA9"), std::string::npos) << piece;
            const auto read = parse_json_body(piece);
            ASSERT_TRUE(read && read->is_string()) << piece;
            const std::string part = read->get<std::string>();
            ASSERT_FALSE(part.empty());
            // A first byte of the form `10xxxxxx` would be a continuation byte, meaning the cut
            // fell inside a character.
            EXPECT_NE(static_cast<unsigned char>(part.front()) & 0xC0, 0x80) << piece;
            EXPECT_LE(part.size(), 7u);
            joined += part;
        }
        EXPECT_EQ(joined, expected[i].second) << long_string.path;
    }

    // A whole value that is one long string has the empty path.
    const SplitJsonText whole = to_split_json_text(json(plain), 16, 1 << 20);
    EXPECT_EQ(whole.text, "null");
    ASSERT_EQ(whole.long_strings.size(), 1u);
    EXPECT_EQ(whole.long_strings[0].path, "[]");
    EXPECT_EQ(whole.long_strings[0].pieces, std::vector<std::string>{"\"" + plain + "\""});
    // A threshold of 1000 is above every string's length, so nothing is lifted out and the text
    // matches plain output.
    EXPECT_TRUE(to_split_json_text(value, 1000, 7).long_strings.empty());
    EXPECT_EQ(to_split_json_text(value, 1000, 7).text, to_json_text(value));
}

}  // namespace
