// Stage 3 of a chunk: the voice's style row from voices.npz.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace vonta::tts {

// Opens voices.npz anew, reads the member "<voice_id>.npy" and picks the row
// chosen by the chunk's length in bytes.
Result<std::vector<float>> read_style_row(const std::string& voices_path, std::string_view voice_id,
                                          std::size_t chunk_bytes);

}  // namespace vonta::tts
