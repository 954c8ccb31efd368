// The texts of the inspect report: type texts, item and error lines; names
// and messages in quoted_form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/quoted.h"

namespace vonta::inspect {

// What ONNX Runtime reports of one input's or output's type.
struct TypeDesc {
    enum class Kind { Tensor, Sequence, Map, Optional };
    Kind kind = Kind::Tensor;
    int element = 0;                   // tensor: ONNX element data type
    std::vector<std::int64_t> shape;   // tensor: -1 for an open dimension
    std::vector<std::string> symbols;  // tensor: one per dimension, "" for none
    int key = 0;                       // map: element data types of keys and values
    int value = 0;
    std::vector<TypeDesc> held;  // sequence and optional: the one inner type
};

struct Item {
    std::string name;
    TypeDesc type;
};

// The printed name of an ONNX element data type ("Float32", "Int64", ...).
std::string element_type_name(int element);

// The printed name of an ONNX Runtime status code ("NoSuchFile", ...).
std::string status_code_name(int code);

std::string type_text(const TypeDesc& type);

// "[index] name: \"...\"  type: ..." and a line feed.
std::string item_line(std::size_t index, const Item& item);

// Both headers with the item lines under them.
std::string report(const std::vector<Item>& inputs, const std::vector<Item>& outputs);

// "Error: Error { code: ..., msg: \"...\" }" and a line feed.
std::string error_line(int code, std::string_view message);

}  // namespace vonta::inspect
