// Reads the names and types of a session's inputs and outputs.
#pragma once

#include <onnxruntime_c_api.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "format.h"

namespace vonta::inspect {

// An ONNX Runtime error as the tool reports it: the status code and message.
struct OrtFailure {
    int code = ORT_FAIL;
    std::string message;
};

template <class T>
using Outcome = std::variant<T, OrtFailure>;

// The failure carried by a status (released), or nothing for success.
std::optional<OrtFailure> failure_of(OrtStatus* status);

Outcome<TypeDesc> describe_type(const OrtApi* api, const OrtTypeInfo* info);

// Every input (or output) of the session, in ONNX Runtime's order.
Outcome<std::vector<Item>> describe_inputs(const OrtApi* api, const OrtSession* session);
Outcome<std::vector<Item>> describe_outputs(const OrtApi* api, const OrtSession* session);

}  // namespace vonta::inspect
