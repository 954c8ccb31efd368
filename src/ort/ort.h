// ONNX Runtime, loaded at run time. One library, one API table and one
// environment per process, shared by the engine and the inspect tool.
#pragma once

#include <onnxruntime_c_api.h>

#include <string>
#include <string_view>

#include "common/result.h"

namespace vonta::ort {

// The API level asked of the library; the library's version must be 1.22 or newer.
inline constexpr uint32_t kApiLevel = 22;
inline constexpr unsigned kMinimumMinorVersion = 22;

// The variable that names the library's path.
inline constexpr const char* kPathVariable = "ORT_DYLIB_PATH";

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

// The process's one environment, created at the first call after api() works.
// It logs through a callback, so ONNX Runtime writes nothing to standard error.
Result<OrtEnv*> env();

// The status's message; releases the status. Empty for a null status.
std::string take_message(OrtStatus* status);

struct StatusError {
    OrtErrorCode code = ORT_OK;
    std::string message;
};

// The status's code and message; releases the status. ORT_OK for a null status.
StatusError take_status(OrtStatus* status);

}  // namespace vonta::ort
