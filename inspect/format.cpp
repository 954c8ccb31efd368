/*
 * Builds the inspect report's text from TypeDesc and Item values. type_text renders one type and
 * recurses into held for sequences and optionals. item_line and report stack those texts under the
 * two headers. Element types and status codes are printed by indexing fixed name tables with their
 * numeric value, and any number outside a table prints as Unknown(n). Names and messages pass
 * through quoted_form.
 */
#include "format.h"

#include <array>

namespace vonta::inspect {

namespace {

// Joins each item's text with ", " inside brackets; an empty vector gives "[]".
template <class T, class Fn>
std::string list_form(const std::vector<T>& items, Fn&& text) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += text(items[i]);
    }
    return out + "]";
}

}  // namespace

std::string element_type_name(int element) {
    // Indexed by the element type's numeric value: 1 gives "Float32", 7 gives "Int64".
    static constexpr std::array<const char*, 23> names = {
        "Undefined",      "Float32",    "Uint8",          "Int8",       "Uint16",   "Int16",
        "Int32",          "Int64",      "String",         "Bool",       "Float16",  "Float64",
        "Uint32",         "Uint64",     "Complex64",      "Complex128", "Bfloat16", "Float8E4M3FN",
        "Float8E4M3FNUZ", "Float8E5M2", "Float8E5M2FNUZ", "Uint4",      "Int4",
    };
    // Negative values and values of 23 or more fall through to Unknown(n), for example
    // Unknown(40).
    if (element >= 0 && element < static_cast<int>(names.size())) return names[static_cast<std::size_t>(element)];
    return "Unknown(" + std::to_string(element) + ")";
}

std::string status_code_name(int code) {
    static constexpr std::array<const char*, 12> names = {
        "Ok",          "GenericFailure", "InvalidArgument",  "NoSuchFile",
        "NoModel",     "EngineError",    "RuntimeException", "InvalidProtobuf",
        "ModelLoaded", "NotImplemented", "InvalidGraph",     "ExecutionProviderFailure",
    };
    // Codes outside 0..11 print as Unknown(n), as for element types.
    if (code >= 0 && code < static_cast<int>(names.size())) return names[static_cast<std::size_t>(code)];
    return "Unknown(" + std::to_string(code) + ")";
}

std::string type_text(const TypeDesc& type) {
    switch (type.kind) {
        case TypeDesc::Kind::Tensor:
            // A tensor of Float32 with shape {1, -1} prints its shape as [1, -1], followed by the
            // quoted symbols in the same bracket form.
            return "Tensor { ty: " + element_type_name(type.element) +
                   ", shape: " + list_form(type.shape, [](std::int64_t d) { return std::to_string(d); }) +
                   ", dimension_symbols: SymbolicDimensions(" +
                   list_form(type.symbols, [](const std::string& s) { return quoted_form(s); }) + ") }";
        case TypeDesc::Kind::Sequence:
            // An empty held list prints "Sequence()" rather than failing.
            return "Sequence(" + (type.held.empty() ? std::string() : type_text(type.held.front())) + ")";
        case TypeDesc::Kind::Map:
            return "Map { key: " + element_type_name(type.key) + ", value: " + element_type_name(type.value) + " }";
        case TypeDesc::Kind::Optional:
            return "Optional(" + (type.held.empty() ? std::string() : type_text(type.held.front())) + ")";
    }
    // Reached only for a kind value outside the enumerators; it gives an empty text.
    return {};
}

std::string item_line(std::size_t index, const Item& item) {
    // Two spaces separate the quoted name from "type:".
    return "[" + std::to_string(index) + "] name: " + quoted_form(item.name) + "  type: " + type_text(item.type) + "\n";
}

// With no inputs or outputs, only the headers and the blank line between them are written.
std::string report(const std::vector<Item>& inputs, const std::vector<Item>& outputs) {
    std::string out = "=== MODEL INPUTS ===\n";
    for (std::size_t i = 0; i < inputs.size(); ++i) out += item_line(i, inputs[i]);
    out += "\n=== MODEL OUTPUTS ===\n";
    for (std::size_t i = 0; i < outputs.size(); ++i) out += item_line(i, outputs[i]);
    return out;
}

std::string error_line(int code, std::string_view message) {
    return "Error: Error { code: " + status_code_name(code) + ", msg: " + quoted_form(message) + " }\n";
}

}  // namespace vonta::inspect
