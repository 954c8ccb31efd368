/*
 * Reads two-dimensional float arrays stored as .npy content. decode_npy checks the magic and
 * version, finds the header and pulls the 'shape' tuple through parse_npy_shape and
 * parse_shape_dim. It returns the dimensions with a view of the bytes after the header, which
 * still points into the caller's content. style_row picks one row by chunk length and converts
 * only that row's bytes with npy_row_to_f32.
 */
#include "tts/npy.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "common/unicode.h"

namespace vonta::tts {

namespace {

constexpr std::uint8_t kMagic[6] = {0x93, 'N', 'U', 'M', 'P', 'Y'};
constexpr std::string_view kShapeKey = "'shape':";

}  // namespace

std::optional<std::uint64_t> parse_shape_dim(std::string_view item) {
    // Items come from a header already checked to be valid UTF-8.
    std::string_view text = unicode::trim_white_space(item);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Rejects before overflow: with value 1844674407370955161 and digit 6, (UINT64_MAX - 6) /
        // 10 is 1844674407370955160, so the item fails instead of wrapping, while digit 5 still
        // gives exactly UINT64_MAX.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::vector<std::uint64_t> parse_npy_shape(std::string_view dimensions) {
    std::vector<std::uint64_t> kept;
    for (;;) {
        // Example: " 510, 256" gives 510 and 256, while "3," gives just 3, because the empty last
        // item is dropped and the shape stays one-dimensional.
        std::size_t comma = dimensions.find(',');
        if (auto value = parse_shape_dim(dimensions.substr(0, comma))) kept.push_back(*value);
        if (comma == std::string_view::npos) break;
        dimensions.remove_prefix(comma + 1);
    }
    return kept;
}

std::vector<float> npy_row_to_f32(std::span<const std::uint8_t> bytes) {
    std::vector<float> values(bytes.size() / 4);
    // On little-endian hosts the bytes already have float layout and are copied in one step;
    // elsewhere each value is assembled from little-endian bytes.
    if constexpr (std::endian::native == std::endian::little) {
        if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * 4);
    } else {
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::uint8_t* p = bytes.data() + i * 4;
            std::uint32_t bits = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
            values[i] = std::bit_cast<float>(bits);
        }
    }
    return values;
}

Result<NpyArray> decode_npy(std::span<const std::uint8_t> content) {
    // More than nine bytes are required so that the length bytes at offsets 8 and 9 exist.
    if (content.size() <= 9 || !std::equal(std::begin(kMagic), std::end(kMagic), content.begin()))
        return fail("Not a valid .npy file");

    std::uint64_t header_length = 0;
    std::size_t header_at = 0;
    // Version byte 1 has a two-byte length and the header at offset 10; any other version has a
    // four-byte length and offset 12. For example, length bytes 0x76 0x00 give 118, so the data
    // start at 128.
    if (content[6] == 1) {
        header_length = content[8] | (content[9] << 8);
        header_at = 10;
    } else {
        if (content.size() < 12) return fail("NPY header length field is cut off");
        header_length =
            content[8] | (content[9] << 8) | (content[10] << 16) | (static_cast<std::uint32_t>(content[11]) << 24);
        header_at = 12;
    }
    // Written as a subtraction so a huge length cannot wrap; header_at never exceeds the size at
    // this point.
    if (header_length > content.size() - header_at) return fail("NPY header runs past the end of the data");

    std::string_view header(reinterpret_cast<const char*>(content.data() + header_at),
                            static_cast<std::size_t>(header_length));
    if (!unicode::is_valid_utf8(header)) return fail("Invalid NPY header");

    std::size_t key = header.find(kShapeKey);
    if (key == std::string_view::npos) return fail("No 'shape' in NPY header");
    std::string_view shape = header.substr(key + kShapeKey.size());
    std::size_t open = shape.find('(');
    if (open == std::string_view::npos) return fail("No '(' in shape");
    std::size_t close = shape.find(')');
    if (close == std::string_view::npos) return fail("No ')' in shape");
    if (close < open) return fail("')' before '(' in shape");

    std::vector<std::uint64_t> dims = parse_npy_shape(shape.substr(open + 1, close - open - 1));
    if (dims.size() != 2) return fail("Expected 2D, got " + std::to_string(dims.size()) + "D");
    return NpyArray{dims[0], dims[1], content.subspan(header_at + static_cast<std::size_t>(header_length))};
}

std::uint64_t style_row_index(std::uint64_t rows, std::size_t chunk_bytes) {
    // Example: 510 rows and a 120-byte chunk pick row 120, an 800-byte chunk picks the last row,
    // 509, and zero rows pick row 0.
    std::uint64_t last = rows == 0 ? 0 : rows - 1;
    return std::min<std::uint64_t>(last, chunk_bytes);
}

Result<std::vector<float>> style_row(const NpyArray& array, std::size_t chunk_bytes) {
    std::uint64_t row = style_row_index(array.rows, chunk_bytes);
    std::uint64_t row_bytes = 0, start = 0, end = 0;
    // With 256 columns a row is 1024 bytes, so row 120 spans bytes 122880 to 123904, and that end
    // must not pass the data's size.
    if (__builtin_mul_overflow(array.columns, std::uint64_t{4}, &row_bytes) ||
        __builtin_mul_overflow(row, row_bytes, &start) || __builtin_add_overflow(start, row_bytes, &end) ||
        end > array.data.size())
        return fail("NPY data truncated");
    return npy_row_to_f32(array.data.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(row_bytes)));
}

}  // namespace vonta::tts
