// The inspect tool's steps: locate ONNX Runtime, load the model, describe it.
#pragma once

#include <string>
#include <variant>

#include "describe.h"

namespace vonta::inspect {

// The fixed model path, resolved against the working folder.
inline constexpr const char* kModelPath = "../models/kitten_tts_nano_v0_8.onnx";

// Keeps ORT_DYLIB_PATH when it is set to valid UTF-8 (empty included);
// otherwise points it at the library in the build's project folder when
// something exists there. Must run before any other thread exists.
void locate_library();

// ONNX Runtime's library could not be used; the text names the path and cause.
struct LibraryFailure {
    std::string text;
};

// The complete report, or the failure that ends the tool.
using InspectOutcome = std::variant<std::string, OrtFailure, LibraryFailure>;

// Session options with defaults, the model at kModelPath, its inputs and
// outputs; nothing is written here.
InspectOutcome inspect_main();

// What the program's start-up does with the outcome: the report on standard
// output, or one line on standard error; returns the exit status.
int run();

}  // namespace vonta::inspect
