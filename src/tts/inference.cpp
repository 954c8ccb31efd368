/*
 * Turns one chunk's input ids, style row and speed into the model's waveform samples with one ONNX
 * Runtime session run. run_model checks the two row sizes and wraps the three caller-owned buffers
 * as tensors without copying them. It asks the session for all its output names, runs it with
 * fixed input names and picks the output called "waveform". read_waveform copies that output's
 * floats, and trim_waveform drops the tail. The tensors point into input_ids, style and speed, so
 * those must stay alive and unmoved until the run returns; all three are used only inside the one
 * call.
 */
#include "tts/inference.h"

#include <array>
#include <limits>
#include <string>

#include "ort/owned.h"
#include "ort/session.h"
#include "tts/stage_times.h"

namespace vonta::tts {

namespace {

// The (1, n) shape of a row handed to the model, with its size in bytes.
struct RowShape {
    std::array<std::int64_t, 2> dims;
    std::size_t bytes;
};

// Fails when count cannot be an int64 dimension, or when count times element_size would overflow
// size_t; the division avoids a multiplication that could wrap. For example, 100 ids of 8 bytes
// give dims {1, 100} and 800 bytes.
Result<RowShape> row_shape(std::size_t count, std::size_t element_size) {
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()) ||
        count > std::numeric_limits<std::size_t>::max() / element_size)
        return fail("element count " + std::to_string(count) + " cannot be represented");
    return RowShape{{1, static_cast<std::int64_t>(count)}, count * element_size};
}

// Wraps data as a tensor view of the given type and shape, and hands the raw handle to ValuePtr
// only after creation succeeded.
Result<ort::ValuePtr> tensor_over(const OrtApi* api, const OrtMemoryInfo* memory, void* data, std::size_t bytes,
                                  const std::int64_t* dims, std::size_t rank, ONNXTensorElementDataType type) {
    OrtValue* value = nullptr;
    if (auto made = ort::check(api->CreateTensorWithDataAsOrtValue(memory, data, bytes, dims, rank, type, &value));
        !made)
        return made.take_error();
    return ort::ValuePtr(value);
}

Result<std::vector<float>> read_waveform(const OrtApi* api, OrtValue* waveform) {
    int is_tensor = 0;
    if (auto read = ort::check(api->IsTensor(waveform, &is_tensor)); !read) return read.take_error();
    if (is_tensor == 0) return fail("the output is not a tensor");
    OrtTensorTypeAndShapeInfo* raw_info = nullptr;
    if (auto read = ort::check(api->GetTensorTypeAndShape(waveform, &raw_info)); !read) return read.take_error();
    const ort::TypeShapePtr info(raw_info);
    ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    if (auto read = ort::check(api->GetTensorElementType(info.get(), &type)); !read) return read.take_error();
    if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT)
        return fail("expected 32-bit float elements, got element type " + std::to_string(static_cast<int>(type)));
    std::size_t count = 0;
    if (auto read = ort::check(api->GetTensorShapeElementCount(info.get(), &count)); !read) return read.take_error();
    // An empty tensor returns an empty vector before its data pointer is asked for.
    if (count == 0) return std::vector<float>{};
    void* data = nullptr;
    if (auto read = ort::check(api->GetTensorMutableData(waveform, &data)); !read) return read.take_error();
    // Whatever the output's shape, its elements in row-major order are the samples.
    return trim_waveform(static_cast<const float*>(data), count);
}

}  // namespace

// Example: 24000 samples keep the first 19000, while 5001 samples keep just one, since only counts
// above the tail are cut.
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
    if (auto made = ort::check(api->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &raw_memory)); !made)
        return fail("memory info: " + made.error());
    const ort::MemoryInfoPtr memory(raw_memory);

    auto ids_tensor = tensor_over(api, memory.get(), input_ids.data(), ids_shape->bytes, ids_shape->dims.data(), 2,
                                  ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64);
    if (!ids_tensor) return fail("input_ids tensor: " + ids_tensor.error());
    auto style_tensor = tensor_over(api, memory.get(), style.data(), style_shape->bytes, style_shape->dims.data(), 2,
                                    ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
    if (!style_tensor) return fail("style tensor: " + style_tensor.error());
    // Speed is a rank-1 tensor of one element over the by-value parameter, so its address stays
    // valid for the whole call.
    const std::int64_t speed_dims[1] = {1};
    auto speed_tensor =
        tensor_over(api, memory.get(), &speed, sizeof speed, speed_dims, 1, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
    if (!speed_tensor) return fail("speed tensor: " + speed_tensor.error());

    // Every output the session declares is requested, and the waveform is found afterwards by name
    // rather than assumed to be first.
    auto names = ort::names(engine.session.get(), ort::Side::kOutputs);
    if (!names) return fail("inference: " + names.error());
    std::vector<const char*> output_texts;
    for (const auto& name : *names) output_texts.push_back(name.c_str());

    const char* input_names[3] = {"input_ids", "style", "speed"};
    const OrtValue* inputs[3] = {ids_tensor->get(), style_tensor->get(), speed_tensor->get()};
    std::vector<OrtValue*> raw_outputs(output_texts.size(), nullptr);
    OrtStatus* run_status = nullptr;
    {
        // Only the Run call itself is timed, so tensor setup and output reading stay out of
        // model_run.
        const StageClock clock(&StageTimes::model_run, &StageTimes::model_runs);
        run_status = api->Run(engine.session.get(), nullptr, input_names, inputs, 3, output_texts.data(),
                              output_texts.size(), raw_outputs.data());
    }
    std::vector<ort::ValuePtr> outputs;
    outputs.reserve(raw_outputs.size());
    // Every raw output, null or not, gets its holder before the status is checked, so the failure
    // return below happens with all of them held.
    for (OrtValue* value : raw_outputs) outputs.emplace_back(value);
    if (auto ran = ort::check(run_status); !ran) return fail("inference: " + ran.error());

    // output_texts and outputs share indices, so i names the output that is read; a model without
    // a "waveform" output fails only after running.
    for (std::size_t i = 0; i < output_texts.size(); ++i) {
        if (std::string_view(output_texts[i]) != "waveform") continue;
        auto samples = read_waveform(api, outputs[i].get());
        if (!samples) return fail("extract waveform: " + samples.error());
        return samples;
    }
    return fail("No 'waveform' output in the model");
}

}  // namespace vonta::tts
