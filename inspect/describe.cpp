/*
 * Turns ONNX Runtime's type information for a session's inputs and outputs into TypeDesc trees.
 * describe_type reads the value kind and hands off to a per-kind helper. Sequences and optionals
 * recurse back into describe_type through describe_held, so nesting of any depth becomes nested
 * held entries. Every library call goes through ort::check, and the first failing status is
 * returned at once as the error, carrying its code. describe_items runs describe_type over each
 * entry of ort::table in order.
 */
#include "describe.h"

#include <string>

#include "ort/owned.h"

namespace vonta::inspect {

namespace {

Result<TypeDesc> describe_tensor(const OrtApi* api, const OrtTensorTypeAndShapeInfo* tensor) {
    TypeDesc out;
    out.kind = TypeDesc::Kind::Tensor;
    ONNXTensorElementDataType element = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    // Each read is checked before the next, so a failed read never leaves a partly filled TypeDesc
    // in use.
    if (auto read = ort::check(api->GetTensorElementType(tensor, &element)); !read) return read.take_error();
    out.element = static_cast<int>(element);
    size_t count = 0;
    if (auto read = ort::check(api->GetDimensionsCount(tensor, &count)); !read) return read.take_error();
    out.shape.resize(count);
    // shape was resized to count first, so GetDimensions writes straight into its storage.
    if (auto read = ort::check(api->GetDimensions(tensor, out.shape.data(), count)); !read) return read.take_error();
    std::vector<const char*> symbols(count, nullptr);
    // symbols is filled with null pointers first; any dimension the library leaves null becomes ""
    // below, keeping one symbol per dimension.
    if (auto read = ort::check(api->GetSymbolicDimensions(tensor, symbols.data(), count)); !read)
        return read.take_error();
    for (const char* symbol : symbols) out.symbols.emplace_back(symbol != nullptr ? symbol : "");
    return out;
}

// The element type of a map's values, which ONNX Runtime gives as a whole type.
Result<int> map_value_element(const OrtApi* api, const OrtTypeInfo* value) {
    const OrtTensorTypeAndShapeInfo* tensor = nullptr;
    if (auto read = ort::check(api->CastTypeInfoToTensorInfo(value, &tensor)); !read) return read.take_error();
    // A value type that is not a tensor gives a null pointer here and is reported as UNDEFINED,
    // which prints as "Undefined".
    if (tensor == nullptr) return static_cast<int>(ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED);
    ONNXTensorElementDataType element = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    if (auto read = ort::check(api->GetTensorElementType(tensor, &element)); !read) return read.take_error();
    return static_cast<int>(element);
}

Result<TypeDesc> describe_held(TypeDesc::Kind kind, OrtTypeInfo* raw_inner) {
    // The wrapper takes ownership of raw_inner, so it is released on every return path, including
    // a failed recursion. describe_type only borrows it.
    const ort::TypeInfoPtr inner(raw_inner);
    auto held = describe_type(inner.get());
    if (!held) return held.take_error();
    TypeDesc out;
    out.kind = kind;
    out.held.push_back(std::move(*held));
    return out;
}

// The map info is borrowed from the caller's type info, but the value type from GetMapValueType is
// owned here and wrapped at once.
Result<TypeDesc> describe_map(const OrtApi* api, const OrtMapTypeInfo* map) {
    TypeDesc out;
    out.kind = TypeDesc::Kind::Map;
    ONNXTensorElementDataType key = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    if (auto read = ort::check(api->GetMapKeyType(map, &key)); !read) return read.take_error();
    out.key = static_cast<int>(key);
    OrtTypeInfo* raw_value = nullptr;
    if (auto read = ort::check(api->GetMapValueType(map, &raw_value)); !read) return read.take_error();
    // The wrapper must outlive map_value_element, which reads through value.get().
    const ort::TypeInfoPtr value(raw_value);
    auto element = map_value_element(api, value.get());
    if (!element) return element.take_error();
    out.value = *element;
    return out;
}

}  // namespace

Result<TypeDesc> describe_type(const OrtTypeInfo* info) {
    const OrtApi* api = ort::loaded_api();
    ONNXType kind = ONNX_TYPE_UNKNOWN;
    if (auto read = ort::check(api->GetOnnxTypeFromTypeInfo(info, &kind)); !read) return read.take_error();
    switch (kind) {
        case ONNX_TYPE_TENSOR: {
            const OrtTensorTypeAndShapeInfo* tensor = nullptr;
            // The tensor view is borrowed from info and is not wrapped. This differs from the
            // sequence and optional element types, which describe_held takes ownership of.
            if (auto read = ort::check(api->CastTypeInfoToTensorInfo(info, &tensor)); !read) return read.take_error();
            return describe_tensor(api, tensor);
        }
        case ONNX_TYPE_SEQUENCE: {
            const OrtSequenceTypeInfo* sequence = nullptr;
            if (auto read = ort::check(api->CastTypeInfoToSequenceTypeInfo(info, &sequence)); !read)
                return read.take_error();
            OrtTypeInfo* element = nullptr;
            if (auto read = ort::check(api->GetSequenceElementType(sequence, &element)); !read)
                return read.take_error();
            return describe_held(TypeDesc::Kind::Sequence, element);
        }
        case ONNX_TYPE_MAP: {
            const OrtMapTypeInfo* map = nullptr;
            if (auto read = ort::check(api->CastTypeInfoToMapTypeInfo(info, &map)); !read) return read.take_error();
            return describe_map(api, map);
        }
        case ONNX_TYPE_OPTIONAL: {
            const OrtOptionalTypeInfo* optional = nullptr;
            if (auto read = ort::check(api->CastTypeInfoToOptionalTypeInfo(info, &optional)); !read)
                return read.take_error();
            OrtTypeInfo* held = nullptr;
            if (auto read = ort::check(api->GetOptionalContainedTypeInfo(optional, &held)); !read)
                return read.take_error();
            return describe_held(TypeDesc::Kind::Optional, held);
        }
        default:
            // Any other kind fails with ORT_NOT_IMPLEMENTED as its code, rather than with a status
            // from the library.
            return fail("value type " + std::to_string(static_cast<int>(kind)) + " cannot be described",
                        ORT_NOT_IMPLEMENTED);
    }
}

// Stops at the first entry whose type cannot be described and discards the items read so far.
// Names are moved out of the table rather than copied.
Result<std::vector<Item>> describe_items(const OrtSession* session, ort::Side side) {
    auto table = ort::table(session, side);
    if (!table) return table.take_error();
    std::vector<Item> items;
    items.reserve(table->size());
    for (ort::TableEntry& entry : *table) {
        auto type = describe_type(entry.type.get());
        if (!type) return type.take_error();
        items.push_back({std::move(entry.name), std::move(*type)});
    }
    return items;
}

}  // namespace vonta::inspect
