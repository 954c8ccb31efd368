/*
 * Builds a child's command line for the C run time's parser: the program path goes in plain
 * quotation marks, and each argument is quoted only when it needs to be, with back slashes doubled
 * only before a quotation mark.
 */
#include "platform/win32/command_line.h"

namespace vonta::platform::win32 {

void append_quoted_argument(std::string& command_line, std::string_view argument) {
    // An empty argument still gets a pair of quotation marks, or it would vanish.
    const bool needs_quotes = argument.empty() || argument.find_first_of(" \t\n\v\"") != std::string_view::npos;
    if (!needs_quotes) {
        command_line.append(argument);
        return;
    }
    command_line.push_back('"');
    // A run of back slashes is held back until the next character shows whether it needs doubling:
    // a\"b becomes "a\\\"b".
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Each back slash before a quotation mark is escaped, and so is the mark.
            command_line.append(backslashes * 2 + 1, '\\');
        } else {
            command_line.append(backslashes, '\\');
        }
        backslashes = 0;
        command_line.push_back(c);
    }
    // Back slashes before the closing quotation mark would escape it.
    command_line.append(backslashes * 2, '\\');
    command_line.push_back('"');
}

Result<std::string> build_command_line(std::string_view program, const std::vector<std::string>& args) {
    if (program.find('"') != std::string_view::npos) return fail("program path holds a quotation mark");
    if (program.find('\0') != std::string_view::npos) return fail("nul byte found in provided data");
    std::string line;
    line.push_back('"');
    line.append(program);
    line.push_back('"');
    for (const auto& arg : args) {
        if (arg.find('\0') != std::string::npos) return fail("nul byte found in provided data");
        line.push_back(' ');
        append_quoted_argument(line, arg);
    }
    return line;
}

}  // namespace vonta::platform::win32
