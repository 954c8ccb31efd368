// Reads the names and types of a session's inputs and outputs. A failure
// carries ONNX Runtime's status code as its code.
#pragma once

#include <onnxruntime_c_api.h>

#include <vector>

#include "common/result.h"
#include "format.h"
#include "ort/session.h"

namespace vonta::inspect {

Result<TypeDesc> describe_type(const OrtTypeInfo* info);

// Every input (or output) of the session, in ONNX Runtime's order.
Result<std::vector<Item>> describe_items(const OrtSession* session, ort::Side side);

}  // namespace vonta::inspect
