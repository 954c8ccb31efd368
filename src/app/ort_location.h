// Start-up's part in locating ONNX Runtime's library: it points
// ORT_DYLIB_PATH at the library it finds, replacing an earlier value. Where
// the library is looked for is ort::find_library's rule.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vonta::app {

// Points ORT_DYLIB_PATH at the library beside `executable`, else at the one
// in `build_project_dir`, replacing any earlier value. Leaves the variable as
// it was when neither exists (any entry of that name counts, a folder
// included) or the path is not valid UTF-8 text. Must run before the program
// starts threads of its own (setenv is not thread-safe); threads that
// libraries start as they load may already run (see run()).
void point_ort_at_library(const std::optional<std::string>& executable, std::string_view build_project_dir);

// The same for this process: its own executable and the folder fixed at build
// time.
void locate_ort_library();

}  // namespace vonta::app
