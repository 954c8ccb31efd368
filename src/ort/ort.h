// ONNX Runtime, loaded at run time. One library, one API table and one
// environment per process, shared by the engine and the inspect tool.
#pragma once

#include <onnxruntime_c_api.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vonta::ort {

// The API level asked of the library; the library's version must be 1.22 or newer.
inline constexpr uint32_t kApiLevel = 22;
inline constexpr unsigned kMinimumMinorVersion = 22;

// The variable that names the library's path.
inline constexpr const char* kPathVariable = "ORT_DYLIB_PATH";

// The one rule for where a library file is looked for: `file` in the folder
// of `executable` (when known and it has a parent folder), then in
// `fallback_folder`; the first that exists (any entry, a folder included).
// Every caller that picks a library path goes through here, so start-up, the
// inspect tool and the loader cannot drift apart.
std::optional<std::string> find_library(const std::optional<std::string>& executable, std::string_view file,
                                        std::optional<std::string_view> fallback_folder);

// The path that will be loaded: ORT_DYLIB_PATH when set, valid UTF-8 and not
// empty, else the platform's library name; a relative path is taken beside the
// executable when something exists there.
std::string library_path();

// True when the version text's second "."-separated component is a decimal
// number of at least 22; the first component is not examined.
bool version_supported(std::string_view version);

// Loads the library at the first call (once per process, safe against two
// threads), checks its version and returns the API table of kApiLevel.
// A failed load is tried again by the next call.
Result<const OrtApi*> api();

// The table that api() has loaded, or null before that. Whatever ONNX Runtime
// hands out was made through it, so releasing needs no second look-up.
const OrtApi* loaded_api();

// The process's one environment, created at the first call after api() works.
// It logs through a callback, so ONNX Runtime writes nothing to standard error.
Result<OrtEnv*> env();

// Success for a null status; otherwise the status's message, with its
// OrtErrorCode as the error's code. Releases the status.
Result<void> check(OrtStatus* status);

}  // namespace vonta::ort
