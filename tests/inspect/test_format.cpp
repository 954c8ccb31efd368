// The texts of the inspect report, from descriptions made by hand.
#include <gtest/gtest.h>

#include "format.h"

namespace vonta::inspect {
namespace {

// kind is left at its default, which the texts below print as Tensor.
TypeDesc tensor(int element, std::vector<std::int64_t> shape, std::vector<std::string> symbols) {
    TypeDesc t;
    t.element = element;
    t.shape = std::move(shape);
    t.symbols = std::move(symbols);
    return t;
}

// Holds one description inside Sequence or Optional. Nested calls give nested texts such as
// Sequence(Optional(Tensor ...)).
TypeDesc wrapping(TypeDesc::Kind kind, TypeDesc held) {
    TypeDesc t;
    t.kind = kind;
    t.held.push_back(std::move(held));
    return t;
}

// key and value are element type numbers printed by the same names as tensor elements, so 8 and 1
// read String and Float32.
TypeDesc map_of(int key, int value) {
    TypeDesc t;
    t.kind = TypeDesc::Kind::Map;
    t.key = key;
    t.value = value;
    return t;
}

// Numbers 0 through 22 each have a name. Anything outside that range, negatives included, prints
// as Unknown(n).
TEST(InspectFormat, ElementTypeNames) {
    const char* names[] = {"Undefined",      "Float32",    "Uint8",          "Int8",       "Uint16",   "Int16",
                           "Int32",          "Int64",      "String",         "Bool",       "Float16",  "Float64",
                           "Uint32",         "Uint64",     "Complex64",      "Complex128", "Bfloat16", "Float8E4M3FN",
                           "Float8E4M3FNUZ", "Float8E5M2", "Float8E5M2FNUZ", "Uint4",      "Int4"};
    for (int i = 0; i < 23; ++i) EXPECT_EQ(element_type_name(i), names[i]) << i;
    EXPECT_EQ(element_type_name(23), "Unknown(23)");
    EXPECT_EQ(element_type_name(-1), "Unknown(-1)");
}

// Codes 0 through 11 are named, and 14 prints as Unknown(14).
TEST(InspectFormat, StatusCodeNames) {
    const char* names[] = {"Ok",          "GenericFailure", "InvalidArgument",  "NoSuchFile",
                           "NoModel",     "EngineError",    "RuntimeException", "InvalidProtobuf",
                           "ModelLoaded", "NotImplemented", "InvalidGraph",     "ExecutionProviderFailure"};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(status_code_name(i), names[i]) << i;
    EXPECT_EQ(status_code_name(14), "Unknown(14)");
}

// Symbols are printed quoted with escapes, so a quote inside one becomes backslash and quote. An
// empty shape prints as [].
TEST(InspectFormat, TypeTexts) {
    const struct {
        TypeDesc type;
        const char* expected;
    } cases[] = {
        {tensor(7, {1, -1}, {"", ""}),
         R"(Tensor { ty: Int64, shape: [1, -1], dimension_symbols: SymbolicDimensions(["", ""]) })"},
        {tensor(1, {-1, 256}, {"batch", ""}),
         R"(Tensor { ty: Float32, shape: [-1, 256], dimension_symbols: SymbolicDimensions(["batch", ""]) })"},
        {tensor(11, {}, {}), R"(Tensor { ty: Float64, shape: [], dimension_symbols: SymbolicDimensions([]) })"},
        {tensor(9, {3}, {"a\"b"}),
         R"(Tensor { ty: Bool, shape: [3], dimension_symbols: SymbolicDimensions(["a\"b"]) })"},
        {map_of(8, 1), "Map { key: String, value: Float32 }"},
        {wrapping(TypeDesc::Kind::Sequence, map_of(7, 1)), "Sequence(Map { key: Int64, value: Float32 })"},
        {wrapping(TypeDesc::Kind::Optional, tensor(1, {2}, {""})),
         R"(Optional(Tensor { ty: Float32, shape: [2], dimension_symbols: SymbolicDimensions([""]) }))"},
        {wrapping(TypeDesc::Kind::Sequence, wrapping(TypeDesc::Kind::Optional, tensor(6, {}, {}))),
         R"(Sequence(Optional(Tensor { ty: Int32, shape: [], dimension_symbols: SymbolicDimensions([]) })))"},
    };
    for (const auto& c : cases) EXPECT_EQ(type_text(c.type), c.expected);
}

// Each section numbers its items from [0], with two spaces before type:, and a blank line
// separates the sections.
TEST(InspectFormat, ReportCountsInputsAndOutputsSeparately) {
    const std::vector<Item> inputs = {{"a", tensor(7, {1}, {""})}, {"b\\c", map_of(7, 1)}};
    const std::vector<Item> outputs = {{"out", tensor(1, {-1}, {"n"})}};
    EXPECT_EQ(report(inputs, outputs),
              "=== MODEL INPUTS ===\n"
              "[0] name: \"a\"  type: Tensor { ty: Int64, shape: [1], dimension_symbols: SymbolicDimensions([\"\"]) }\n"
              "[1] name: \"b\\\\c\"  type: Map { key: Int64, value: Float32 }\n"
              "\n"
              "=== MODEL OUTPUTS ===\n"
              "[0] name: \"out\"  type: Tensor { ty: Float32, shape: [-1], dimension_symbols: "
              "SymbolicDimensions([\"n\"]) }\n");
    // With no outputs the report ends right after the header. The last 23 characters are the
    // newline, the 21-character header and its own newline.
    EXPECT_EQ(report(inputs, {}).substr(report(inputs, {}).size() - 23), "\n=== MODEL OUTPUTS ===\n");
    EXPECT_EQ(report({}, {}), "=== MODEL INPUTS ===\n\n=== MODEL OUTPUTS ===\n");
}

// The code is printed by its status name. The message is quoted with escapes, so a quote and a
// newline inside it become \" and \n.
TEST(InspectFormat, ErrorLine) {
    EXPECT_EQ(error_line(3, "File at `../models/kitten_tts_nano_v0_8.onnx` does not exist"),
              "Error: Error { code: NoSuchFile, msg: \"File at `../models/kitten_tts_nano_v0_8.onnx` does not "
              "exist\" }\n");
    EXPECT_EQ(error_line(7, "say \"no\"\n"), "Error: Error { code: InvalidProtobuf, msg: \"say \\\"no\\\"\\n\" }\n");
}

}  // namespace
}  // namespace vonta::inspect
