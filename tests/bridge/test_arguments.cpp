/*
 * Checks how `describe_unexpected` names a JSON value in a type-mismatch message. Strings appear
 * quoted with escapes, numbers and booleans appear in backticks, and null, arrays and objects are
 * named by kind alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bridge/arguments.h"

namespace {

using nlohmann::json;

TEST(TypeMismatch, NamesTheValueTheWayAJsonReaderDoes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("fast")", R"(string "fast")"},
        {R"("say \"hi\"\n\\ \u0001")", R"(string "say \"hi\"\n\\ \u{1}")"},
        {"3", "integer `3`"},
        {"-3", "integer `-3`"},
        {"18446744073709551615", "integer `18446744073709551615`"},
        {"1.5", "floating point `1.5`"},
        {"1.0", "floating point `1.0`"},
        {"-2e-7", "floating point `-2e-7`"},
        {"true", "boolean `true`"},
        {"false", "boolean `false`"},
        {"null", "null"},
        {"[1]", "sequence"},
        {"{}", "map"},
    };
    for (const auto& [text, described] : cases) {
        EXPECT_EQ(vonta::bridge::describe_unexpected(json::parse(text)), described) << text;
    }
}

}  // namespace
