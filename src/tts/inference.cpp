#include "tts/inference.h"

#include <array>
#include <limits>
#include <memory>
#include <string>

#include "tts/stage_times.h"

namespace vonta::tts {

namespace {

// Every object of one run is owned by one of these, so that each path out of
// run_model, the failing ones included, gives it back to ONNX Runtime.
template <class T>
using ReleaseFn = void(ORT_API_CALL*)(T*);

template <class T, ReleaseFn<T> OrtApi::*Release>
struct OrtDeleter {
    const OrtApi* api;
    void operator()(T* object) const {
        if (object != nullptr) (api->*Release)(object);
    }
};
template <class T, ReleaseFn<T> OrtApi::*Release>
using OrtPtr = std::unique_ptr<T, OrtDeleter<T, Release>>;

using MemoryInfoPtr = OrtPtr<OrtMemoryInfo, &OrtApi::ReleaseMemoryInfo>;
using ValuePtr = OrtPtr<OrtValue, &OrtApi::ReleaseValue>;
using TypeShapePtr = OrtPtr<OrtTensorTypeAndShapeInfo, &OrtApi::ReleaseTensorTypeAndShapeInfo>;

// A name that ONNX Runtime allocated for us.
struct AllocatedName {
    OrtAllocator* allocator = nullptr;
    char* text = nullptr;
    AllocatedName() = default;
    AllocatedName(AllocatedName&& other) noexcept : allocator(other.allocator), text(other.text) {
        other.text = nullptr;
    }
    AllocatedName(const AllocatedName&) = delete;
    AllocatedName& operator=(const AllocatedName&) = delete;
    AllocatedName& operator=(AllocatedName&&) = delete;
    ~AllocatedName() {
        if (text != nullptr) allocator->Free(allocator, text);
    }
};

// The (1, n) shape of a row handed to the model, with its size in bytes.
struct RowShape {
    std::array<std::int64_t, 2> dims;
    std::size_t bytes;
};

Result<RowShape> row_shape(std::size_t count, std::size_t element_size) {
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()) ||
        count > std::numeric_limits<std::size_t>::max() / element_size)
        return fail("element count " + std::to_string(count) + " cannot be represented");
    return RowShape{{1, static_cast<std::int64_t>(count)}, count * element_size};
}

Result<ValuePtr> tensor_over(const OrtApi* api, const OrtMemoryInfo* memory, void* data, std::size_t bytes,
                             const std::int64_t* dims, std::size_t rank, ONNXTensorElementDataType type) {
    OrtValue* value = nullptr;
    if (OrtStatus* status = api->CreateTensorWithDataAsOrtValue(memory, data, bytes, dims, rank, type, &value))
        return fail(ort::take_message(status));
    return ValuePtr(value, {api});
}

Result<std::vector<AllocatedName>> output_names(const OrtApi* api, const OrtSession* session) {
    OrtAllocator* allocator = nullptr;
    if (OrtStatus* status = api->GetAllocatorWithDefaultOptions(&allocator)) return fail(ort::take_message(status));
    std::size_t count = 0;
    if (OrtStatus* status = api->SessionGetOutputCount(session, &count)) return fail(ort::take_message(status));
    std::vector<AllocatedName> names(count);
    for (std::size_t i = 0; i < count; ++i) {
        names[i].allocator = allocator;
        if (OrtStatus* status = api->SessionGetOutputName(session, i, allocator, &names[i].text))
            return fail(ort::take_message(status));
    }
    return names;
}

Result<std::vector<float>> read_waveform(const OrtApi* api, OrtValue* waveform) {
    int is_tensor = 0;
    if (OrtStatus* status = api->IsTensor(waveform, &is_tensor)) return fail(ort::take_message(status));
    if (is_tensor == 0) return fail("the output is not a tensor");
    OrtTensorTypeAndShapeInfo* raw_info = nullptr;
    if (OrtStatus* status = api->GetTensorTypeAndShape(waveform, &raw_info)) return fail(ort::take_message(status));
    const TypeShapePtr info(raw_info, {api});
    ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    if (OrtStatus* status = api->GetTensorElementType(info.get(), &type)) return fail(ort::take_message(status));
    if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT)
        return fail("expected 32-bit float elements, got element type " + std::to_string(static_cast<int>(type)));
    std::size_t count = 0;
    if (OrtStatus* status = api->GetTensorShapeElementCount(info.get(), &count)) return fail(ort::take_message(status));
    if (count == 0) return std::vector<float>{};
    void* data = nullptr;
    if (OrtStatus* status = api->GetTensorMutableData(waveform, &data)) return fail(ort::take_message(status));
    // Whatever the output's shape, its elements in row-major order are the samples.
    return trim_waveform(static_cast<const float*>(data), count);
}

}  // namespace

std::vector<float> trim_waveform(const float* samples, std::size_t count) {
    // A waveform no longer than the tail is kept whole rather than emptied.
    const std::size_t kept = count > kTrimmedTailSamples ? count - kTrimmedTailSamples : count;
    return std::vector<float>(samples, samples + kept);
}

Result<std::vector<float>> run_model(const TtsEngine& engine, std::vector<std::int64_t>& input_ids,
                                     std::vector<float>& style, float speed) {
    auto api_result = ort::api();
    if (!api_result) return api_result.take_error();
    const OrtApi* api = *api_result;

    auto ids_shape = row_shape(input_ids.size(), sizeof(std::int64_t));
    if (!ids_shape) return fail("input_ids shape: " + ids_shape.error());
    auto style_shape = row_shape(style.size(), sizeof(float));
    if (!style_shape) return fail("style shape: " + style_shape.error());

    OrtMemoryInfo* raw_memory = nullptr;
    if (OrtStatus* status = api->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &raw_memory))
        return fail("input_ids tensor: " + ort::take_message(status));
    const MemoryInfoPtr memory(raw_memory, {api});

    auto ids_tensor = tensor_over(api, memory.get(), input_ids.data(), ids_shape->bytes, ids_shape->dims.data(), 2,
                                  ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64);
    if (!ids_tensor) return fail("input_ids tensor: " + ids_tensor.error());
    auto style_tensor = tensor_over(api, memory.get(), style.data(), style_shape->bytes, style_shape->dims.data(), 2,
                                    ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
    if (!style_tensor) return fail("style tensor: " + style_tensor.error());
    const std::int64_t speed_dims[1] = {1};
    auto speed_tensor = tensor_over(api, memory.get(), &speed, sizeof speed, speed_dims, 1,
                                    ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
    if (!speed_tensor) return fail("speed tensor: " + speed_tensor.error());

    auto names = output_names(api, engine.session.get());
    if (!names) return fail("inference: " + names.error());
    std::vector<const char*> output_texts;
    for (const auto& name : *names) output_texts.push_back(name.text);

    const char* input_names[3] = {"input_ids", "style", "speed"};
    const OrtValue* inputs[3] = {ids_tensor->get(), style_tensor->get(), speed_tensor->get()};
    std::vector<OrtValue*> raw_outputs(output_texts.size(), nullptr);
    OrtStatus* run_status = nullptr;
    {
        const StageClock clock(&StageTimes::model_run, &StageTimes::model_runs);
        run_status = api->Run(engine.session.get(), nullptr, input_names, inputs, 3, output_texts.data(),
                              output_texts.size(), raw_outputs.data());
    }
    std::vector<ValuePtr> outputs;
    outputs.reserve(raw_outputs.size());
    for (OrtValue* value : raw_outputs) outputs.emplace_back(value, OrtDeleter<OrtValue, &OrtApi::ReleaseValue>{api});
    if (run_status != nullptr) return fail("inference: " + ort::take_message(run_status));

    for (std::size_t i = 0; i < output_texts.size(); ++i) {
        if (std::string_view(output_texts[i]) != "waveform") continue;
        auto samples = read_waveform(api, outputs[i].get());
        if (!samples) return fail("extract waveform: " + samples.error());
        return samples;
    }
    return fail("No 'waveform' output in the model");
}

}  // namespace vonta::tts
