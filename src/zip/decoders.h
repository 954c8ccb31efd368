// Member decoders. Each decodes one whole member from its compressed bytes
// into `out` and fails with a description of what went wrong; none writes
// past the buffer's limit, so an overlong member shows as out.overflowed().
#pragma once

#include <cstdint>
#include <span>

#include "common/result.h"
#include "zip/output_buffer.h"

namespace vonta::zip {

// Memory ceilings for decoders whose window or dictionary the data choose.
// Both allow every standard preset of the common tools.
inline constexpr std::uint64_t kXzMemoryLimit = 128ull << 20;
inline constexpr int kZstdWindowLogMax = 27;  // 128 MiB

Result<void> inflate_deflate(std::span<const std::uint8_t> in, OutputBuffer& out);
Result<void> inflate_deflate64(std::span<const std::uint8_t> in, OutputBuffer& out);
Result<void> decode_bzip2(std::span<const std::uint8_t> in, OutputBuffer& out);
// The member's declared size ends the data whether or not an end marker follows.
Result<void> decode_zip_lzma(std::span<const std::uint8_t> in, std::uint64_t declared_size, OutputBuffer& out);
Result<void> decode_zstd(std::span<const std::uint8_t> in, OutputBuffer& out);
Result<void> decode_xz(std::span<const std::uint8_t> in, OutputBuffer& out);

}  // namespace vonta::zip
