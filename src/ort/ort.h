// ONNX Runtime, loaded at run time. One library, one API table and one
// environment per process, shared by the engine and the inspect tool.
#pragma once

#include <onnxruntime_c_api.h>

#include <string>

#include "common/result.h"

namespace vonta::ort {

// The API level asked of the library; the library's version must be 1.22 or newer.
inline constexpr uint32_t kApiLevel = 22;

// The path that will be loaded: ORT_DYLIB_PATH when set, valid UTF-8 and not
// empty, else the platform's library name; a relative path is taken beside the
// executable when something exists there.
std::string library_path();

// Loads the library at the first call (once per process, safe against two
// threads), checks its version and returns the API table of kApiLevel.
Result<const OrtApi*> api();

// The process's one environment, created at the first call after api() works.
// It logs through a callback, so ONNX Runtime writes nothing to standard error.
Result<OrtEnv*> env();

// The status's message; releases the status. Empty for a null status.
std::string take_message(OrtStatus* status);

}  // namespace vonta::ort
