#include "lib/base64.h"
#include "lib/commands.h"
#include "platform/platform.h"

namespace vonta::lib {

Result<void> save_audio(const SaveAudioArgs& args) {
    // Decoding comes first, so a bad text leaves the target file untouched.
    auto bytes = base64_decode(args.audio_base64);
    if (!bytes) return bytes.take_error();
    const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    auto written = platform::write_file(args.output_path, view);
    if (!written) return fail("Failed to write file: " + written.error());
    return {};
}

}  // namespace vonta::lib
