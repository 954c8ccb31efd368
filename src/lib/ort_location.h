// Where ONNX Runtime's library is looked for at start-up. The choice is a pure
// function so that its rules can be checked without touching the process.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vonta::lib {

// The library path that start-up settles on: the file beside the executable
// when it exists, else the one in `build_project_dir`. nullopt when the chosen
// candidate does not exist (any entry of that name counts, a folder included).
std::optional<std::string> ort_library_location(const std::optional<std::string>& executable,
                                                std::string_view build_project_dir);

// Points ORT_DYLIB_PATH at the chosen library, replacing any earlier value.
// Leaves the variable as it was when nothing exists or the path is not valid
// UTF-8 text. Must run before the program starts threads of its own (setenv
// is not thread-safe); threads that libraries start as they load may already
// run (see run()).
void point_ort_at_library(const std::optional<std::string>& executable,
                          std::string_view build_project_dir);

// The same for this process: its own executable and the folder fixed at build
// time.
void locate_ort_library();

}  // namespace vonta::lib
