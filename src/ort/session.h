// Sessions: opening a model file, and the tables of its inputs and outputs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/result.h"
#include "ort/owned.h"

namespace vonta::ort {

// Session options with ONNX Runtime's defaults; the first call loads the
// library.
Result<SessionOptionsPtr> session_options();

// A session of the model at `path`, in the process's one environment. A path
// whose metadata cannot be read fails with "File at `path` does not exist"
// (code ORT_NO_SUCHFILE) before ONNX Runtime is asked to load anything. A
// failure to make the environment carries ORT_FAIL; one of the session's
// creation carries ONNX Runtime's own status code and message.
Result<SessionPtr> open_session(const std::string& path, const OrtSessionOptions* options);

enum class Side { kInputs, kOutputs };

// One row of a session's input or output table.
struct TableEntry {
    std::string name;
    TypeInfoPtr type;
};

// The names of every input (or output), in ONNX Runtime's order.
Result<std::vector<std::string>> names(const OrtSession* session, Side side);

// Every input (or output) with its name and type, in ONNX Runtime's order.
Result<std::vector<TableEntry>> table(const OrtSession* session, Side side);

}  // namespace vonta::ort
