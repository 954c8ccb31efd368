#include "app/ort_location.h"

#include "common/unicode.h"
#include "ort/ort.h"
#include "platform/platform.h"

namespace vonta::app {

void point_ort_at_library(const std::optional<std::string>& executable, std::string_view build_project_dir) {
    const auto chosen = ort::find_library(executable, platform::kOrtLibraryName, build_project_dir);
    // The variable holds text; a path that is not UTF-8 is left out rather
    // than stored in a form other readers would mangle.
    if (!chosen || !unicode::is_valid_utf8(*chosen)) return;
    (void)platform::set_env(ort::kPathVariable, *chosen);
}

void locate_ort_library() { point_ort_at_library(platform::executable_path(), VONTA_BUILD_PROJECT_DIR); }

}  // namespace vonta::app
