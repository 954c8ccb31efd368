#include "describe.h"

#include <memory>
#include <optional>

#include "ort/ort.h"

namespace vonta::inspect {

namespace {

struct TypeInfoDeleter {
    const OrtApi* api;
    void operator()(OrtTypeInfo* info) const { api->ReleaseTypeInfo(info); }
};
using TypeInfoPtr = std::unique_ptr<OrtTypeInfo, TypeInfoDeleter>;

#define VONTA_TRY_STATUS(call)                                           \
    do {                                                                 \
        if (auto failure = failure_of(call)) return std::move(*failure); \
    } while (false)

Outcome<TypeDesc> describe_tensor(const OrtApi* api, const OrtTensorTypeAndShapeInfo* tensor) {
    TypeDesc out;
    out.kind = TypeDesc::Kind::Tensor;
    ONNXTensorElementDataType element = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    VONTA_TRY_STATUS(api->GetTensorElementType(tensor, &element));
    out.element = static_cast<int>(element);
    size_t count = 0;
    VONTA_TRY_STATUS(api->GetDimensionsCount(tensor, &count));
    out.shape.resize(count);
    VONTA_TRY_STATUS(api->GetDimensions(tensor, out.shape.data(), count));
    std::vector<const char*> symbols(count, nullptr);
    VONTA_TRY_STATUS(api->GetSymbolicDimensions(tensor, symbols.data(), count));
    for (const char* symbol : symbols) out.symbols.emplace_back(symbol != nullptr ? symbol : "");
    return out;
}

// The element type of a map's values, which ONNX Runtime gives as a whole type.
Outcome<int> map_value_element(const OrtApi* api, const OrtTypeInfo* value) {
    const OrtTensorTypeAndShapeInfo* tensor = nullptr;
    VONTA_TRY_STATUS(api->CastTypeInfoToTensorInfo(value, &tensor));
    if (tensor == nullptr) return static_cast<int>(ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED);
    ONNXTensorElementDataType element = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    VONTA_TRY_STATUS(api->GetTensorElementType(tensor, &element));
    return static_cast<int>(element);
}

Outcome<TypeDesc> describe_held(const OrtApi* api, TypeDesc::Kind kind, OrtTypeInfo* raw_inner) {
    TypeInfoPtr inner(raw_inner, TypeInfoDeleter{api});
    auto held = describe_type(api, inner.get());
    if (auto* failure = std::get_if<OrtFailure>(&held)) return std::move(*failure);
    TypeDesc out;
    out.kind = kind;
    out.held.push_back(std::move(std::get<TypeDesc>(held)));
    return out;
}

using CountFn = OrtStatus*(ORT_API_CALL*)(const OrtSession*, size_t*);
using NameFn = OrtStatus*(ORT_API_CALL*)(const OrtSession*, size_t, OrtAllocator*, char**);
using TypeFn = OrtStatus*(ORT_API_CALL*)(const OrtSession*, size_t, OrtTypeInfo**);

Outcome<std::vector<Item>> describe_items(const OrtApi* api, const OrtSession* session, CountFn count_fn,
                                          NameFn name_fn, TypeFn type_fn) {
    OrtAllocator* allocator = nullptr;
    VONTA_TRY_STATUS(api->GetAllocatorWithDefaultOptions(&allocator));
    size_t count = 0;
    VONTA_TRY_STATUS(count_fn(session, &count));
    std::vector<Item> items;
    for (size_t i = 0; i < count; ++i) {
        Item item;
        char* name = nullptr;
        VONTA_TRY_STATUS(name_fn(session, i, allocator, &name));
        item.name = name != nullptr ? name : "";
        VONTA_TRY_STATUS(api->AllocatorFree(allocator, name));
        OrtTypeInfo* raw = nullptr;
        VONTA_TRY_STATUS(type_fn(session, i, &raw));
        TypeInfoPtr info(raw, TypeInfoDeleter{api});
        auto type = describe_type(api, info.get());
        if (auto* failure = std::get_if<OrtFailure>(&type)) return std::move(*failure);
        item.type = std::move(std::get<TypeDesc>(type));
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

std::optional<OrtFailure> failure_of(OrtStatus* status) {
    if (status == nullptr) return std::nullopt;
    auto taken = ort::take_status(status);
    return OrtFailure{static_cast<int>(taken.code), std::move(taken.message)};
}

Outcome<TypeDesc> describe_type(const OrtApi* api, const OrtTypeInfo* info) {
    ONNXType kind = ONNX_TYPE_UNKNOWN;
    VONTA_TRY_STATUS(api->GetOnnxTypeFromTypeInfo(info, &kind));
    switch (kind) {
        case ONNX_TYPE_TENSOR: {
            const OrtTensorTypeAndShapeInfo* tensor = nullptr;
            VONTA_TRY_STATUS(api->CastTypeInfoToTensorInfo(info, &tensor));
            return describe_tensor(api, tensor);
        }
        case ONNX_TYPE_SEQUENCE: {
            const OrtSequenceTypeInfo* sequence = nullptr;
            VONTA_TRY_STATUS(api->CastTypeInfoToSequenceTypeInfo(info, &sequence));
            OrtTypeInfo* element = nullptr;
            VONTA_TRY_STATUS(api->GetSequenceElementType(sequence, &element));
            return describe_held(api, TypeDesc::Kind::Sequence, element);
        }
        case ONNX_TYPE_MAP: {
            const OrtMapTypeInfo* map = nullptr;
            VONTA_TRY_STATUS(api->CastTypeInfoToMapTypeInfo(info, &map));
            TypeDesc out;
            out.kind = TypeDesc::Kind::Map;
            ONNXTensorElementDataType key = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
            VONTA_TRY_STATUS(api->GetMapKeyType(map, &key));
            out.key = static_cast<int>(key);
            OrtTypeInfo* raw_value = nullptr;
            VONTA_TRY_STATUS(api->GetMapValueType(map, &raw_value));
            TypeInfoPtr value(raw_value, TypeInfoDeleter{api});
            auto element = map_value_element(api, value.get());
            if (auto* failure = std::get_if<OrtFailure>(&element)) return std::move(*failure);
            out.value = std::get<int>(element);
            return out;
        }
        case ONNX_TYPE_OPTIONAL: {
            const OrtOptionalTypeInfo* optional = nullptr;
            VONTA_TRY_STATUS(api->CastTypeInfoToOptionalTypeInfo(info, &optional));
            OrtTypeInfo* held = nullptr;
            VONTA_TRY_STATUS(api->GetOptionalContainedTypeInfo(optional, &held));
            return describe_held(api, TypeDesc::Kind::Optional, held);
        }
        default:
            return OrtFailure{ORT_NOT_IMPLEMENTED,
                              "value type " + std::to_string(static_cast<int>(kind)) + " cannot be described"};
    }
}

Outcome<std::vector<Item>> describe_inputs(const OrtApi* api, const OrtSession* session) {
    return describe_items(api, session, api->SessionGetInputCount, api->SessionGetInputName,
                          api->SessionGetInputTypeInfo);
}

Outcome<std::vector<Item>> describe_outputs(const OrtApi* api, const OrtSession* session) {
    return describe_items(api, session, api->SessionGetOutputCount, api->SessionGetOutputName,
                          api->SessionGetOutputTypeInfo);
}

}  // namespace vonta::inspect
