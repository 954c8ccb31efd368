// The child's command line: built by the C run time's quoting rules, and
// checked by a real child whose C run time parses it back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/command_line.h"
#include "support/result_assert.h"
#include "windows_test_paths.h"

namespace vonta::platform::win32 {
namespace {

struct QuotingCase {
    const char* argument;
    const char* quoted;
};

TEST(CommandLine, QuotesOnlyWhatTheRunTimeWouldSplitOrUnescape) {
    const QuotingCase cases[] = {
        {"plain", "plain"},
        {"-leading-dash", "-leading-dash"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"tab\there", "\"tab\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"\"", "\"\\\"\""},
        {"back\\slash", "back\\slash"},                // no quotes: taken literally
        {"back\\slash here", "\"back\\slash here\""},  // inside quotes, not before one: literal
        {"C:\\dir\\ with", "\"C:\\dir\\ with\""},
        {"trailing\\ ", "\"trailing\\ \""},
        {"ends in\\", "\"ends in\\\\\""},  // doubled before the closing quote
        {"ends in\\\\", "\"ends in\\\\\\\\\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},            // 1 back slash + quote: 3 + quote
        {"a\\\\\"b c", "\"a\\\\\\\\\\\"b c\""},  // 2 back slashes + quote: 5 + quote
        {"no\\\\quote", "no\\\\quote"},
    };
    for (const auto& c : cases) {
        std::string out;
        append_quoted_argument(out, c.argument);
        EXPECT_EQ(out, c.quoted) << "argument: [" << c.argument << "]";
    }
}

TEST(CommandLine, ProgramIsAlwaysQuotedAndArgumentsFollowAfterBlanks) {
    auto line = build_command_line("C:\\Program Files\\eSpeak NG\\espeak-ng.exe", {"--ipa", "-q", "two words", ""});
    ASSERT_OK(line);
    EXPECT_EQ(*line, "\"C:\\Program Files\\eSpeak NG\\espeak-ng.exe\" --ipa -q \"two words\" \"\"");

    auto bare = build_command_line("prog.exe", {});
    ASSERT_OK(bare);
    EXPECT_EQ(*bare, "\"prog.exe\"");
}

TEST(CommandLine, RefusesWhatNoCommandLineCanCarry) {
    EXPECT_FALSE(build_command_line("C:\\odd\"name.exe", {}).ok());
    auto nul = build_command_line("prog.exe", {std::string("a\0b", 3)});
    ASSERT_FALSE(nul.ok());
    EXPECT_EQ(nul.error(), "nul byte found in provided data");
}

// The probe writes back each argument as its C run time parsed it.
std::vector<std::string> received_by_child(const std::vector<std::string>& args) {
    auto run = run_process(test::windows_path(VONTA_ARGS_PROBE), args);
    EXPECT_OK(run);
    if (!run.ok()) return {};
    EXPECT_EQ(run->exit_status, 0);
    std::vector<std::string> got;
    std::string current;
    for (const char c : run->standard_output) {
        if (c == '\0') {
            got.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    return got;
}

TEST(CommandLine, ChildRecoversEveryArgumentWhole) {
    const std::vector<std::string> args = {
        "--ipa",
        "-q",
        "--",
        "-a chunk that \"starts\" with a dash, \\ and C:\\path\\ \\\"x\\\\",
        "",
        "ends with back slashes\\\\",
        "\\\\server\\share",
        "tab\tand\nline",
        "\xc3\xa9t\xc3\xa9 \xe2\x80\x94 caf\xc3\xa9",  // non-ASCII travels as UTF-16
        "\"",
        "\\\"",
    };
    EXPECT_EQ(received_by_child(args), args);
}

}  // namespace
}  // namespace vonta::platform::win32
