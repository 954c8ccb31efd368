// The command line of a child process, built so that the Microsoft C run
// time's argument parsing in the child gives back every argument exactly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace vonta::platform::win32 {

// Appends one argument (not argv[0]) in the C run time's quoting: an argument
// that is empty or holds a blank, tab, line break or quotation mark is put in
// quotation marks; inside them a quotation mark is preceded by a back slash,
// and back slashes are doubled only where they come before a quotation mark
// (the closing one included). Other back slashes are taken literally.
void append_quoted_argument(std::string& command_line, std::string_view argument);

// The program path always in quotation marks (argv[0] knows no escapes, so a
// path holding a quotation mark cannot be passed), then each argument after a
// blank. A NUL character cannot travel in a command line and is refused.
Result<std::string> build_command_line(std::string_view program, const std::vector<std::string>& args);

}  // namespace vonta::platform::win32
