// The subset of NumPy's .npy format that voice style arrays use: a header
// whose 'shape' gives two dimensions, then little-endian 32-bit floats in
// row-major order. 'descr' and 'fortran_order' are deliberately not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace vonta::tts {

// A decoded two-dimensional array: `rows` by `columns`, and the bytes that
// follow the header (which may hold fewer or more values than the shape says).
struct NpyArray {
    std::uint64_t rows = 0;
    std::uint64_t columns = 0;
    std::span<const std::uint8_t> data;
};

// The text between the shape's parentheses to its dimensions: split at every
// ",", empty items included; items that do not parse are dropped.
std::vector<std::uint64_t> parse_npy_shape(std::string_view dimensions);

// One item of a shape: trimmed, then an unsigned 64-bit decimal with an
// optional leading "+"; nothing for anything else.
std::optional<std::uint64_t> parse_shape_dim(std::string_view item);

// Each four bytes as a little-endian float; a remainder under four is dropped.
std::vector<float> npy_row_to_f32(std::span<const std::uint8_t> bytes);

// Reads the magic, header length, header text and shape of a member's
// content. The array's data stay in `content`.
Result<NpyArray> decode_npy(std::span<const std::uint8_t> content);

// The row for a chunk of `chunk_bytes` bytes: that row while the array has
// more rows, the last one otherwise.
std::uint64_t style_row_index(std::uint64_t rows, std::size_t chunk_bytes);

// The chosen row as floats, or "NPY data truncated" when it does not lie
// wholly within the data.
Result<std::vector<float>> style_row(const NpyArray& array, std::size_t chunk_bytes);

}  // namespace vonta::tts
