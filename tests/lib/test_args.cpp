/*
 * Checks how decode_generate_speech_args turns a JSON body into its text, voice and speed fields,
 * and above all how any form of JSON number becomes the float speed. speech_body builds a fixed
 * body around one speed value, and decoded_speed sends it through the decoder, so each case
 * changes only the number.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "lib/args.h"
#include "support/result_assert.h"

namespace {

using nlohmann::json;
using vonta::bridge::Body;
using vonta::lib::decode_generate_speech_args;

json speech_body(json speed) { return {{"text", "Hi."}, {"voice", "Luna"}, {"speed", std::move(speed)}}; }

// Returns NaN when decoding fails. NaN is unequal to every value, so a failed decode also fails
// the equality check of its case. EXPECT_OK reports the failure together with the input text.
float decoded_speed(const std::string& speed_text) {
    Body body = speech_body(json::parse(speed_text));
    auto args = decode_generate_speech_args(body);
    EXPECT_OK(args) << speed_text;
    return args.ok() ? args->speed : NAN;
}

TEST(SpeedArgument, AnyJsonNumberBecomesTheNearestFloat) {
    struct Case {
        std::string json_text;
        float expected;
    };
    const std::vector<Case> cases = {
        {"1", 1.0f},
        {"1.0", 1.0f},
        {"-3", -3.0f},
        {"0", 0.0f},
        {"0.1", 0.1f},
        {"1.25e0", 1.25f},
        {"16777217", 16777216.0f},  // an integer rounds to the nearest float, ties to even
        {"18446744073709551615", 18446744073709551616.0f},
        {"-9223372036854775808", -9223372036854775808.0f},
        {"3.4028235e38", FLT_MAX},
        {"3.40282356e38", FLT_MAX},  // above FLT_MAX, below the half-way point to 2^128
        {"3.4028236e38", INFINITY},  // beyond it
        {"1e39", INFINITY},
        {"-1e300", -INFINITY},
        {"1e-50", 0.0f},
        {"1.401298464324817e-45", 0x1p-149f},  // the smallest float survives
    };
    for (const auto& c : cases) EXPECT_EQ(decoded_speed(c.json_text), c.expected) << c.json_text;
}

// A parsed floating-point negative zero keeps its sign bit, and so does a negative value too small
// for a float that rounds to zero.
TEST(SpeedArgument, MinusZeroKeepsItsSignButIntegerMinusZeroDoesNot) {
    EXPECT_TRUE(std::signbit(decoded_speed("-0.0")));
    EXPECT_TRUE(std::signbit(decoded_speed("-1e-60")));
    EXPECT_FALSE(std::signbit(decoded_speed("-0")));  // the integer zero has no sign
}

TEST(StringArguments, AreTakenUnchanged) {
    // Leading and trailing blanks, an escaped quote, a non-ASCII letter and an empty voice all
    // come through as given. The unknown key with an array value is ignored.
    Body body = json{{"text", "  A\u00e9\n\"x\"  "}, {"voice", ""}, {"speed", 1}, {"extra", {1, 2}}};
    auto args = decode_generate_speech_args(body);
    ASSERT_OK(args);
    EXPECT_EQ(args->text, "  A\u00e9\n\"x\"  ");
    EXPECT_EQ(args->voice, "");
}

}  // namespace
