/*
 * Picks the ONNX Runtime library file and publishes its path in ORT_DYLIB_PATH. A copy beside the
 * running executable is preferred. Otherwise the one in the build's project folder is used, and
 * when the chosen file does not exist nothing is set.
 */
#include "lib/ort_location.h"

#include "common/unicode.h"
#include "platform/platform.h"

namespace vonta::lib {

std::optional<std::string> ort_library_location(const std::optional<std::string>& executable,
                                                std::string_view build_project_dir) {
    std::string chosen;
    bool beside_found = false;
    if (executable) {
        std::string folder = platform::parent_folder(*executable);
        if (!folder.empty()) {
            std::string beside = platform::join(folder, platform::kOrtLibraryName);
            if (platform::path_exists(beside)) {
                chosen = std::move(beside);
                beside_found = true;
            }
        }
    }
    // Taken when the executable's path is unknown, has no parent folder, or has no library beside
    // it.
    if (!beside_found) chosen = platform::join(build_project_dir, platform::kOrtLibraryName);
    // The fallback is checked only here, so a missing build copy yields no location at all.
    if (!platform::path_exists(chosen)) return std::nullopt;
    return chosen;
}

void point_ort_at_library(const std::optional<std::string>& executable,
                          std::string_view build_project_dir) {
    std::optional<std::string> chosen = ort_library_location(executable, build_project_dir);
    // The variable holds text; a path that is not UTF-8 is left out rather
    // than stored in a form other readers would mangle.
    if (!chosen || !unicode::is_valid_utf8(*chosen)) return;
    (void)platform::set_env("ORT_DYLIB_PATH", *chosen);
}

// The build's project folder is fixed at compile time, while the executable's location is looked
// up at run time.
void locate_ort_library() { point_ort_at_library(platform::executable_path(), VONTA_BUILD_PROJECT_DIR); }

}  // namespace vonta::lib
