#include "tts/voice_style.h"

#include <string>

#include "tts/npy.h"
#include "zip/source.h"
#include "zip/zip.h"

namespace vonta::tts {

// Nothing is kept between chunks: a change to voices.npz shows at the next one.
Result<std::vector<float>> read_style_row(const std::string& voices_path, std::string_view voice_id,
                                          std::size_t chunk_bytes) {
    auto file = zip::FileSource::open(voices_path);
    if (!file) return fail("Cannot open voices.npz: " + file.error());
    auto archive = zip::Archive::open(*file);
    if (!archive) return fail("zip error: " + archive.error());
    // Missing, encrypted, undecodable or damaged: to the caller all mean the
    // voice is not there.
    auto member = archive->locate(std::string(voice_id) + ".npy");
    if (!member) return fail("Voice '" + std::string(voice_id) + "' not in voices.npz");
    auto content = archive->read(*member);
    if (!content) return fail("Read error: " + content.error());
    auto array = decode_npy(*content);
    if (!array) return array.take_error();
    return style_row(*array, chunk_bytes);
}

}  // namespace vonta::tts
