// Fuzzes the archive reader (open, then locate and read every member) and the
// .npy decoding with the row choice, both over archive members and over the
// raw input. Any crash, hang or runaway allocation is a fault.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tts/npy.h"
#include "zip/source.h"
#include "zip/zip.h"

namespace {

void decode_style(std::span<const std::uint8_t> content, std::size_t chunk_bytes) {
    auto array = vonta::tts::decode_npy(content);
    if (array) (void)vonta::tts::style_row(*array, chunk_bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> input(data, size);
    vonta::zip::MemorySource source(input);
    if (auto archive = vonta::zip::Archive::open(source)) {
        for (const auto& entry : archive->entries()) {
            auto member = archive->locate(entry.name);
            if (!member) continue;
            auto content = archive->read(*member);
            if (content) decode_style(*content, entry.name.size() * 37);
        }
    }
    decode_style(input, size % 509);
    return 0;
}
