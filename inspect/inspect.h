// The inspect tool's steps: locate ONNX Runtime, load the model, describe it.
#pragma once

#include <string>

#include "common/result.h"

namespace vonta::inspect {

// The fixed model path, resolved against the working folder.
inline constexpr const char* kModelPath = "../models/kitten_tts_nano_v0_8.onnx";

// The code of an error that says ONNX Runtime's library cannot be used; every
// other error of the tool carries ONNX Runtime's status code.
inline constexpr int kLibraryUnusable = -1;

// Keeps ORT_DYLIB_PATH when it is set to valid UTF-8 (empty included);
// otherwise points it at the library in the build's project folder when
// something exists there. Must run before any other thread exists.
void locate_library();

// Session options with defaults, the model at kModelPath, its inputs and
// outputs: the complete report, or the error that ends the tool. Nothing is
// written here.
Result<std::string> inspect_main();

// What the program's start-up does with the outcome: the report on standard
// output, or one line on standard error; returns the exit status.
int run();

}  // namespace vonta::inspect
