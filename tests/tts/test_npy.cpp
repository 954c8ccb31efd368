// The .npy subset of voice style arrays: header, shape, and the row choice.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/result_assert.h"
#include "tts/npy.h"

namespace vonta::tts {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A member of the given major version, with a header text and raw data.
Bytes npy(std::uint8_t major, const std::string& header, const Bytes& data = {}) {
    // Magic bytes, major version, minor version 0, then the header length little-endian in 2 bytes
    // for major 1 and 4 bytes for any other major, then header and data with no padding, so the
    // data starts right after the header.
    Bytes out = {0x93, 'N', 'U', 'M', 'P', 'Y', major, 0};
    std::uint32_t length = static_cast<std::uint32_t>(header.size());
    out.push_back(static_cast<std::uint8_t>(length));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    if (major != 1) {
        out.push_back(static_cast<std::uint8_t>(length >> 16));
        out.push_back(static_cast<std::uint8_t>(length >> 24));
    }
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::string shape_header(const std::string& shape, const std::string& descr = "<f4") {
    return "{'descr': '" + descr + "', 'fortran_order': False, 'shape': " + shape + ", }\n";
}

// `count` floats counting up from `first`, as little-endian bytes.
Bytes floats(std::size_t count, float first = 0) {
    // Four bytes per value, e.g. floats(3, 1) holds 1, 2 and 3.
    Bytes out(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        float v = first + static_cast<float>(i);
        std::memcpy(&out[i * 4], &v, 4);
    }
    return out;
}

// Decodes the whole member and then picks the style row for a chunk length, passing a decode error
// on unchanged; every table below goes through this pair.
Result<std::vector<float>> decode_and_choose(const Bytes& member, std::size_t chunk_bytes) {
    auto array = decode_npy(member);
    if (!array) return array.take_error();
    return style_row(*array, chunk_bytes);
}

// The shape cases show that the key must appear as 'shape': with its quotes and no space before
// the colon, that '(' is searched only after the key, and that items failing to parse are dropped,
// so (-2, 3) counts as 1D and (2L, 3L) as 0D.
struct ErrorCase {
    const char* label;
    Bytes member;
    const char* text;
};

class NpyErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(NpyErrors, GiveTheirText) {
    // Chunk length 3 holds for every error case, so the chosen row is 3 capped at the last row; in
    // row_past_data, row 3 of 4 columns needs floats 12 to 15, yet only 11 are present, and zero
    // rows still need row 0.
    auto row = decode_and_choose(GetParam().member, 3);
    ASSERT_FALSE(row);
    EXPECT_EQ(row.error(), GetParam().text);
}

// resize truncates, or pads with zeros, to cut a member short at a chosen byte.
Bytes with_bytes(Bytes b, std::size_t size) {
    b.resize(size);
    return b;
}

// Fewer than 10 bytes or a wrong magic is not a valid file, while a major version other than 1
// needs 12 bytes for its four-byte length, so 10 and 11 bytes report a cut-off length field.
INSTANTIATE_TEST_SUITE_P(
    Table, NpyErrors,
    ::testing::Values(
        ErrorCase{"empty", {}, "Not a valid .npy file"},
        ErrorCase{"nine_bytes", with_bytes(npy(1, "{}"), 9), "Not a valid .npy file"},
        ErrorCase{"wrong_magic",
                  [] {
                      Bytes b = npy(1, shape_header("(2, 2)"), floats(4));
                      // One changed magic byte rejects an otherwise complete member.
                      b[1] = 'n';
                      return b;
                  }(),
                  "Not a valid .npy file"},
        ErrorCase{"version2_ten_bytes", with_bytes(npy(2, "{}"), 10), "NPY header length field is cut off"},
        ErrorCase{"version3_eleven_bytes", with_bytes(npy(3, "{}"), 11), "NPY header length field is cut off"},
        ErrorCase{"header_past_end", with_bytes(npy(1, shape_header("(2, 2)")), 40),
                  "NPY header runs past the end of the data"},
        ErrorCase{"version2_header_past_end", with_bytes(npy(2, shape_header("(2, 2)")), 30),
                  "NPY header runs past the end of the data"},
        ErrorCase{"header_not_utf8", npy(1, "{'shape': (1, 1), '\xff'}", floats(1)), "Invalid NPY header"},
        ErrorCase{"no_shape", npy(1, "{'descr': '<f4'}", floats(1)), "No 'shape' in NPY header"},
        ErrorCase{"shape_key_with_space", npy(1, "{'shape' : (1, 1)}", floats(1)), "No 'shape' in NPY header"},
        ErrorCase{"shape_without_quotes", npy(1, "{shape: (1, 1)}", floats(1)), "No 'shape' in NPY header"},
        ErrorCase{"no_open_parenthesis", npy(1, "{'shape': 1, 1)}", floats(1)), "No '(' in shape"},
        ErrorCase{"no_close_parenthesis", npy(1, "{'shape': (1, 1}", floats(1)), "No ')' in shape"},
        ErrorCase{"parenthesis_only_before_key", npy(1, "{'a': (), 'shape': 5}", floats(1)), "No '(' in shape"},
        ErrorCase{"close_before_open", npy(1, "{'shape': 1), 'x': (1, 1}", floats(1)), "')' before '(' in shape"},
        ErrorCase{"one_dimension", npy(1, shape_header("(510,)"), floats(510)), "Expected 2D, got 1D"},
        ErrorCase{"no_dimension", npy(1, shape_header("()"), floats(1)), "Expected 2D, got 0D"},
        ErrorCase{"three_dimensions", npy(1, shape_header("(2, 3, 4)"), floats(24)), "Expected 2D, got 3D"},
        ErrorCase{"minus_first", npy(1, shape_header("(-2, 3)"), floats(6)), "Expected 2D, got 1D"},
        ErrorCase{"suffix_letter", npy(1, shape_header("(2L, 3L)"), floats(6)), "Expected 2D, got 0D"},
        ErrorCase{"row_past_data", npy(1, shape_header("(400, 4)"), floats(3 * 4 - 1)), "NPY data truncated"},
        ErrorCase{"row_offset_overflows", npy(1, shape_header("(400, 4611686018427387904)"), floats(8)),
                  "NPY data truncated"},
        ErrorCase{"no_rows_no_data", npy(1, shape_header("(0, 4)")), "NPY data truncated"}),
    [](const auto& info) { return std::string(info.param.label); });

// chunk_bytes picks the row and is capped at the last row: with 400 rows of 3, 17 gives row 17
// (floats 51 to 53), while 399, 400 and 100000 all give row 399.
struct RowCase {
    const char* label;
    Bytes member;
    std::size_t chunk_bytes;
    std::vector<float> row;
};

class NpyRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(NpyRows, GiveTheChosenRow) {
    auto row = decode_and_choose(GetParam().member, GetParam().chunk_bytes);
    ASSERT_OK(row);
    EXPECT_EQ(*row, GetParam().row);
}

// The row comes from the data alone: the major version only chooses a 2- or 4-byte length field,
// the minor version and descr are ignored, a claimed row count beyond the data is fine while the
// chosen row fits, zero rows still reads row 0, and extra data is ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, NpyRows,
    ::testing::Values(
        RowCase{"row_of_chunk_length", npy(1, shape_header("(400, 3)"), floats(1200)), 17, {51, 52, 53}},
        RowCase{"first_row", npy(1, shape_header("(400, 3)"), floats(1200)), 0, {0, 1, 2}},
        RowCase{"last_row_at_399", npy(1, shape_header("(400, 3)"), floats(1200)), 399, {1197, 1198, 1199}},
        RowCase{"last_row_at_400", npy(1, shape_header("(400, 3)"), floats(1200)), 400, {1197, 1198, 1199}},
        RowCase{"last_row_far_past", npy(1, shape_header("(400, 3)"), floats(1200)), 100000, {1197, 1198, 1199}},
        RowCase{"version2_header_at_12", npy(2, shape_header("(2, 2)"), floats(4)), 1, {2, 3}},
        RowCase{"version3_header_at_12", npy(3, shape_header("(2, 2)"), floats(4)), 5, {2, 3}},
        RowCase{"other_major_version_reads_like_2", npy(7, shape_header("(2, 2)"), floats(4)), 0, {0, 1}},
        RowCase{"minor_version_ignored",
                [] {
                    Bytes b = npy(1, shape_header("(2, 2)"), floats(4));
                    // Byte 7 is the minor version; setting it to 9 changes nothing that is read.
                    b[7] = 9;
                    return b;
                }(),
                1,
                {2, 3}},
        RowCase{"descr_f8_still_read_as_f4", npy(1, shape_header("(2, 2)", "<f8"), floats(4)), 1, {2, 3}},
        RowCase{"spaces_and_plus", npy(1, shape_header("( +2 ,  2 )"), floats(4)), 1, {2, 3}},
        RowCase{"tabs_and_newlines", npy(1, shape_header("(\t2,\n2\r)"), floats(4)), 1, {2, 3}},
        RowCase{"empty_item_dropped", npy(1, shape_header("(2,,2)"), floats(4)), 1, {2, 3}},
        RowCase{"more_rows_claimed_row_within_data", npy(1, shape_header("(400, 2)"), floats(10)), 4, {8, 9}},
        RowCase{"no_rows_takes_row_zero", npy(1, shape_header("(0, 2)"), floats(2, 7)), 30, {7, 8}},
        RowCase{"no_columns_empty_row", npy(1, shape_header("(5, 0)")), 2, {}},
        RowCase{"data_longer_than_shape", npy(1, shape_header("(1, 2)"), floats(9)), 0, {0, 1}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(NpyData, AreLittleEndianBytesAfterTheHeader) {
    // 1.0f and -2.5f written out byte by byte, whatever the host's order.
    Bytes data = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC0};
    auto row = decode_and_choose(npy(1, shape_header("(1, 2)"), data), 0);
    ASSERT_OK(row);
    EXPECT_EQ(*row, (std::vector<float>{1.0f, -2.5f}));
}

struct DimCase {
    const char* item;
    std::optional<std::uint64_t> value;
};

class ShapeDims : public ::testing::TestWithParam<DimCase> {};

TEST_P(ShapeDims, ParseOrRefuse) { EXPECT_EQ(parse_shape_dim(GetParam().item), GetParam().value); }

// Items may carry surrounding white space, the escaped multi-byte case included, and a single
// leading '+'; digits are decimal only, leading zeros pass, and UINT64_MAX is the largest accepted
// value, one more giving nullopt. Lone signs, '-', inner spaces, suffixes, hex and decimals are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Table, ShapeDims,
    ::testing::Values(DimCase{"12", 12}, DimCase{" 12 ", 12}, DimCase{"+12", 12}, DimCase{"\t7\n", 7},
                      DimCase{"\xc2\xa0"
                              "5\xe3\x80\x80",
                              5},
                      DimCase{"007", 7}, DimCase{"0", 0}, DimCase{"18446744073709551615", UINT64_MAX},
                      DimCase{"18446744073709551616", std::nullopt}, DimCase{"99999999999999999999", std::nullopt},
                      DimCase{"", std::nullopt}, DimCase{"  ", std::nullopt}, DimCase{"+", std::nullopt},
                      DimCase{"-", std::nullopt}, DimCase{"-1", std::nullopt}, DimCase{"++1", std::nullopt},
                      DimCase{"+ 1", std::nullopt}, DimCase{"12L", std::nullopt}, DimCase{"1 2", std::nullopt},
                      DimCase{"0x10", std::nullopt}, DimCase{"1.0", std::nullopt}));

// Empty or unparsable items vanish rather than fail, so the trailing comma of a one-element tuple
// adds nothing.
TEST(ShapeText, SplitsAtEveryCommaAndKeepsWhatParses) {
    EXPECT_EQ(parse_npy_shape("510,"), (std::vector<std::uint64_t>{510}));
    EXPECT_EQ(parse_npy_shape(""), (std::vector<std::uint64_t>{}));
    EXPECT_EQ(parse_npy_shape("400, 256"), (std::vector<std::uint64_t>{400, 256}));
    EXPECT_EQ(parse_npy_shape("1,,2,"), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(parse_npy_shape("a,3,-4,+5"), (std::vector<std::uint64_t>{3, 5}));
}

// A tail of 1 to 3 bytes is dropped: two floats plus three stray bytes give two values, and three
// bytes alone give none.
TEST(RowBytes, DropARemainderUnderFourBytes) {
    Bytes bytes = floats(2, 1);
    bytes.insert(bytes.end(), {0xAA, 0xBB, 0xCC});
    EXPECT_EQ(npy_row_to_f32(bytes), (std::vector<float>{1, 2}));
    EXPECT_TRUE(npy_row_to_f32(Bytes{1, 2, 3}).empty());
}

// With zero rows the index is 0; otherwise the chunk length is capped at rows - 1, so 400 rows and
// chunk 400 give 399.
TEST(RowChoice, IsTheChunkLengthCappedAtTheLastRow) {
    EXPECT_EQ(style_row_index(400, 17), 17u);
    EXPECT_EQ(style_row_index(400, 400), 399u);
    EXPECT_EQ(style_row_index(0, 12), 0u);
    EXPECT_EQ(style_row_index(1, 0), 0u);
}

}  // namespace
}  // namespace vonta::tts
